/*
 * Turns one typed line into a chat session or file action and prints what came of it as event
 * lines. Execute first hands the raw UTF-8 line to ExecuteFileCommand; only a line that is no file
 * command is converted to Windows-1251 and matched against the chat commands. A line with bad
 * arguments gives an "error" line and Execute still returns true, since false is kept for quit.
 * For msg and all the order is fixed: send, print the "sent" line, hand the recipients to the
 * tracker, then call Sent with the key and state that came back.
 */
#include "peer/PeerCommands.h"

#include <algorithm>
#include <charconv>

#include "chat/ChatSession.h"
#include "chat/FileOffers.h"
#include "net/Datagram.h"
#include "peer/EventLine.h"
#include "platform/cp1251.h"

namespace kelvo {

namespace {

// The first word of text (up to a blank) and the rest after one blank.
std::pair<std::string, std::string> SplitWord(const std::string& text) {
    // Splits at the first blank only, so the rest can be split again or kept whole with its
    // blanks: "say main hello all" gives "say" and "main hello all", and a second split gives
    // "main" and "hello all". Without a blank the rest is empty, which is how callers see a
    // missing argument.
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

const char* const kTooLong = "text too long for one datagram";

} // namespace

PeerCommands::PeerCommands(ChatSession& session, LinePrinter print)
    : session_(session), print_(std::move(print)) {}

void PeerCommands::PrintSent(const SendResult& sent, std::uint16_t code, const std::string& nick,
                             const std::string& address) {
    print_(EventLine("sent", {{"id", std::to_string(sent.Id)}, {"code", std::to_string(code)},
                              {"address", address}, {"nick", nick}}));
}

OutgoingKey PeerCommands::Track(std::vector<DeliveryRecipient> recipients, bool toAll, DeliveryState& state) {
    // Filled by hand first, so that without a tracker the caller still gets the recipients and the
    // toAll flag along with key 0. This has to be a copy, because recipients is moved into the
    // tracker below.
    state.Recipients = recipients;
    state.ToAll = toAll;
    if (!tracker_) return 0;
    const OutgoingKey key = tracker_->Track(std::move(recipients), toAll);
    // The tracker's own state replaces the one made by hand; if the key is not found, the latter
    // stays.
    if (auto now = tracker_->Find(key)) state = std::move(*now);
    return key;
}

void PeerCommands::Error(const std::string& command, const std::string& reason) {
    print_(EventLine("error", {{"command", command}, {"reason", reason}}));
}

std::vector<PeerInfo> PeerCommands::PeersCalled(const std::string& nick) const {
    std::vector<PeerInfo> found;
    const std::string ownNick = session_.OwnNick();
    const std::string ownAddress = session_.OwnAddress();
    for (PeerInfo& peer : session_.Peers()) {
        if (peer.Nick != nick) continue;
        // Nick and address must both match for the own entry, so another peer using the same nick
        // stays in the result.
        if (peer.Nick == ownNick && peer.Address == ownAddress) continue;
        found.push_back(std::move(peer));
    }
    return found;
}

bool PeerCommands::ExecuteFileCommand(const std::string& utf8Line) {
    std::string line = utf8Line;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    auto [command, rest] = SplitWord(line);
    // Any other word returns false before anything is printed, so Execute can go on with the same
    // line.
    if (command != "send" && command != "accept" && command != "decline" && command != "cancel") return false;
    if (!files_) {
        Error(command, "files are not available");
        return true;
    }
    if (command == "send") {
        // The nick is a chat text; the path is the system's, as typed.
        auto [utf8Nick, path] = SplitWord(rest);
        const std::string nick = Utf8ToCp1251(utf8Nick);
        if (nick.empty() || path.empty()) {
            Error(command, "needs a nick and a file");
            return true;
        }
        const std::vector<PeerInfo> called = PeersCalled(nick);
        // Only the first match that is not offline gets the offer, where msg writes to each of
        // them. An empty list and a list of offline peers give different errors.
        const auto online = std::find_if(called.begin(), called.end(),
                                         [](const PeerInfo& peer) { return peer.Status != PeerStatus::Offline; });
        if (online == called.end()) {
            Error(command, called.empty() ? "no peer with that nick" : "the peer is offline");
            return true;
        }
        files_->OfferFile(online->Nick, online->Address, QString::fromUtf8(path));
        return true;
    }
    // For accept, all that follows the id is the folder, blanks included; decline and cancel use
    // the id alone.
    auto [id, folder] = SplitWord(rest);
    const QString offerId = QString::fromUtf8(id);
    bool done = false;
    if (command == "accept") done = files_->Accept(offerId, QString::fromUtf8(folder));
    else if (command == "decline") done = files_->Decline(offerId);
    else done = files_->Cancel(offerId);
    if (!done) Error(command, command == "cancel" ? "nothing with that id runs here" : "no open offer with that id");
    return true;
}

bool PeerCommands::Execute(const std::string& utf8Line) {
    // Must come before the conversion below: a path turned into Windows-1251 would lose the
    // characters that code page does not have.
    if (ExecuteFileCommand(utf8Line)) return true;
    std::string line = Utf8ToCp1251(utf8Line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return true;
    auto [command, rest] = SplitWord(line);

    if (command == "quit") return false;

    if (command == "say" || command == "topic") {
        auto [channel, text] = SplitWord(rest);
        if (channel.empty()) {
            Error(command, "needs a channel");
            return true;
        }
        const SendOutcome sent =
            command == "say" ? session_.SendChatLine(channel, text) : session_.SetTopic(channel, text);
        if (sent == SendOutcome::TooLong) Error(command, kTooLong);
    } else if (command == "msg") {
        auto [nick, text] = SplitWord(rest);
        const std::vector<PeerInfo> called = PeersCalled(nick);
        // Offline peers would confirm and never show it.
        std::vector<std::string> addresses;
        for (const PeerInfo& peer : called)
            if (peer.Status != PeerStatus::Offline) addresses.push_back(peer.Address);
        if (addresses.empty()) {
            Error(command, called.empty() ? "no peer with that nick" : "the peer is offline");
            return true;
        }
        std::vector<DeliveryRecipient> recipients;
        // One nick can belong to peers at several addresses. Each is sent its own message with its
        // own id, and together they become one outgoing line in the tracker.
        for (const std::string& address : addresses) {
            const SendResult sent = session_.SendPrivate(nick, address, text);
            if (sent.Outcome == SendOutcome::TooLong) {
                Error(command, kTooLong);
                // Leaves only the sending loop: recipients already reached stay in the list and
                // are still tracked and passed to Sent.
                break;
            }
            if (sent.Outcome != SendOutcome::Sent) continue;
            PrintSent(sent, cmdPrivate, nick, address);
            recipients.push_back({.Nick = nick, .Address = address, .Id = sent.Id});
        }
        if (recipients.empty()) return true;
        DeliveryState state;
        const OutgoingKey key = Track(recipients, false, state);
        // Calling an empty std::function throws, hence the test. With two recipients Sent runs
        // twice, each time with the same key and state.
        if (Sent)
            for (const DeliveryRecipient& r : recipients) Sent(r.Nick, r.Address, text, key, state);
    } else if (command == "all") {
        const SendResult sent = session_.SendToAll(rest);
        if (sent.Outcome == SendOutcome::TooLong) Error(command, kTooLong);
        if (sent.Outcome != SendOutcome::Sent) return true;
        PrintSent(sent, cmdMulti, {}, {});
        // Those present when it went out: the M of "delivered to N of M".
        std::vector<DeliveryRecipient> recipients;
        for (const PeerInfo& peer : session_.AwaitingConfirmation(sent.Id))
            recipients.push_back({.Nick = peer.Nick, .Address = peer.Address, .Id = sent.Id});
        DeliveryState state;
        const OutgoingKey key = Track(std::move(recipients), true, state);
        // The empty nick and address are what tells a message to all from a private one.
        if (Sent) Sent({}, {}, rest, key, state);
    } else if (command == "bell" || command == "info") {
        auto [nick, numberText] = SplitWord(rest);
        int number = 0;
        if (command == "bell" && !numberText.empty()) {
            // from_chars stops at the first character that does not fit a number, so end has to
            // reach the end of the text: "12x" is refused for its tail, while "-1" and "70000"
            // parse and then fail the range test. With no number typed this is skipped and 0 is
            // sent.
            auto [end, ec] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
            if (ec != std::errc() || end != numberText.data() + numberText.size() || number < 0 ||
                number > 65535) {
                Error(command, "the bell number is a whole number from 0 to 65535");
                return true;
            }
        }
        const std::vector<PeerInfo> called = PeersCalled(nick);
        if (called.empty()) {
            Error(command, "no peer with that nick");
            return true;
        }
        const PeerInfo& first = called.front();
        if (command == "bell") {
            const SendResult sent = session_.SendBell(first.Nick, first.Address, number);
            if (sent.Outcome == SendOutcome::TooLong) Error(command, kTooLong);
            if (sent.Outcome == SendOutcome::Sent) {
                PrintSent(sent, cmdBell, first.Nick, first.Address);
                // Track needs somewhere to put the state, but nothing reads it here: a bell is
                // tracked without a call to Sent.
                DeliveryState state;
                Track({{.Nick = first.Nick, .Address = first.Address, .Id = sent.Id}}, false, state);
            }
        } else {
            session_.RequestInfo(first.Nick, first.Address);
        }
    } else if (command == "nick") {
        // The whole rest is the nick, blanks included. Its size is counted after the conversion,
        // so one character is one byte.
        if (rest.empty()) Error(command, "needs a nick");
        else if (rest.size() > MaxOwnNickSize) Error(command, kTooLong);
        else session_.SetNick(rest);
    } else if (command == "status") {
        auto [code, description] = SplitWord(rest);
        // A longer word is refused before its first character is looked at, so "12" is not taken
        // for status 1.
        const std::optional<PeerStatus> status = code.size() == 1 ? StatusFromCode(code[0]) : std::nullopt;
        if (!status) {
            Error(command, "the status is 1, 2, 3, 4 or 5");
            return true;
        }
        // The engine would send a description cut to fit; a typed one that
        // does not fit is refused like any other text.
        const std::string descr = rest.size() > 1 ? description : session_.StatusText();
        // The own nick and the code count too, as they share the datagram with the description.
        // For "status 2" rest has one character and the current text is kept and measured; "status
        // 2 " with a blank after the digit makes two, so an empty description replaces it.
        if (FieldOffset(cmdStatus) + EncodedFieldsSize({session_.OwnNick(), code, descr}) > MaxSendSize) {
            Error(command, kTooLong);
            return true;
        }
        session_.SetStatus(*status, descr);
    } else if (command == "nicks") {
        session_.SendNickList();
        // The user lines and the count come from one snapshot, so they agree; the "users" line
        // goes last and closes the list.
        const std::vector<PeerInfo> peers = session_.Peers();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const PeerInfo& peer = peers[i];
            print_(EventLine("user", {{"position", std::to_string(i)}, {"address", peer.Address},
                                      {"nick", peer.Nick}, {"status", std::string(1, StatusCode(peer.Status))},
                                      {"description", peer.StatusText}}));
        }
        print_(EventLine("users", {{"count", std::to_string(peers.size())}}));
    } else {
        Error(command, "unknown command");
    }
    return true;
}

} // namespace kelvo
