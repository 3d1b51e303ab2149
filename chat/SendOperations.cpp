#include "chat/SendOperations.h"

#include <charconv>

#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/CommaList.h"
#include "chat/Composer.h"
#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "chat/SentHistory.h"
#include "chat/TextTrim.h"
#include "chat/UserListSource.h"

namespace kelvo {

namespace {

constexpr std::string_view kRed = "#^FF0000";
// The catalogue text for a text the engine cannot fit into one datagram.
constexpr std::string_view kTooLongKey = "TextTooLong";

// Bell numbers as the input box takes them: digits only, one to five.
constexpr std::size_t kBellDigitsBelow = 6;

} // namespace

SendOperations::SendOperations(ChatSession& session, ChatScreen& screen, Composer& composer,
                               const UserListSource& users, const MessageCatalogue& catalogue,
                               SentHistory& history)
    : session_(session), screen_(screen), composer_(composer), users_(users), catalogue_(catalogue),
      history_(history) {}

bool SendOperations::IsDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void SendOperations::ConsoleError(const std::string& text) {
    if (ConsoleAdd) ConsoleAdd(std::string(kRed) + text);
}

void SendOperations::ReportTooLong() { ConsoleError(catalogue_.Text(kTooLongKey)); }

bool SendOperations::Report(SendOutcome outcome, const std::string& nick, const std::string& address) {
    switch (outcome) {
    case SendOutcome::Sent: return true;
    case SendOutcome::TooLong: ReportTooLong(); return false;
    case SendOutcome::NoSuchPeer: ConsoleError(catalogue_.Text("UserNotFound") + " " + nick + "[" + address + "]"); return false;
    case SendOutcome::NotRunning: return false;
    }
    return false;
}

bool SendOperations::SendFromComposer(const ComposedText& text) {
    if (text.Page) {
        if (SendToMessagePage(text)) return true;
        screen_.ActivateConsole();
        return false;
    }
    // The history comes first, so a console command is recalled as well.
    history_.HistoryAdd(text.Markup);
    if (RunConsoleCommand && RunConsoleCommand(text.Plain)) return false;
    SendToChannel(text);
    return false;
}

void SendOperations::SendToChannel(const ComposedText& composed) {
    const std::string text = TrimControls(composed.Markup);
    if (text.empty() || composed.Channel == kConsolePage) return;
    // The own line is not added here: it shows when our own broadcast comes back.
    if (!Report(session_.SendChatLine(composed.Channel, text), {}, {})) return; // the composer keeps the text
    screen_.ClearComposer();
}

bool SendOperations::SendToMessagePage(const ComposedText& composed) {
    if (!composed.Page) return false;
    const MessagePageView& page = *composed.Page;
    const std::string text = TrimControls(composed.Markup);
    if (text.empty()) return true;
    if (page.AllUsers) {
        if (!Report(session_.SendToAll(text).Outcome, {}, {})) return false;
        if (History) History->RecordSent(HistoryKind::ToAllOut, HistoryPlace::Private({}, {}), session_.OwnNick(), text);
        return true;
    }

    bool result = true;
    const std::vector<std::string> recipients = SplitCommaList(page.Recipients);
    const std::vector<std::string> nicks = CaptionNicks(page.Caption);
    const std::vector<PeerInfo> peers = session_.Peers();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::string& address = recipients[i];
        if (address.empty()) continue;
        bool matched = false;
        // Every peer at the address, in table order, so a message to an
        // address shared by several copies reaches all their users.
        for (const PeerInfo& peer : peers) {
            if (peer.Address != address || peer.Status == PeerStatus::Offline) continue;
            matched = true;
            // The same text for everyone: when one cannot take it, none can.
            if (!Report(session_.SendPrivate(peer.Nick, peer.Address, text).Outcome, peer.Nick, peer.Address)) return false;
            if (History)
                History->RecordSent(HistoryKind::PrivateOut, HistoryPlace::Private(peer.Nick, peer.Address),
                                    session_.OwnNick(), text);
        }
        if (!matched) {
            result = false;
            const std::string nick = i < nicks.size() ? nicks[i] : std::string();
            ConsoleError(catalogue_.Text("CantSendMessage") + " " + nick + "[" + address + "]");
        }
    }
    return result;
}

void SendOperations::OpenMessagePage(bool toAll) {
    std::string addresses, nicks;
    for (const UserEntry& e : users_.Entries()) {
        if (!e.Selected) continue;
        addresses += "," + e.Address;
        nicks += "," + e.Nick;
    }
    if (addresses.empty() && !toAll) {
        ConsoleError(catalogue_.Text("NoUsersSelect"));
        screen_.ActivateConsole();
        return;
    }
    if (toAll) addresses = nicks = "@" + catalogue_.Text("MultiMessage");
    NewMessagePage page;
    page.Caption = "[" + (TimeNow ? TimeNow() : std::string()) + "] " + nicks + "->";
    page.Icon = toAll ? IconRole::MultiAddress : IconRole::Private;
    page.Recipients = addresses;
    page.AllUsers = toAll;
    composer_.OpenMessagePage(page);
    screen_.RefreshMessageIcons();
}

void SendOperations::EditTopic(const std::string& channel) {
    if (channel == kConsolePage) return;
    const auto topic = session_.Topic(channel);
    const std::string current = topic ? topic->Text : std::string();
    const std::string answer = InputBox ? InputBox(catalogue_.Text("ChanelTopic") + " " + channel,
                                                   catalogue_.Text("Topic"), current)
                                        : current;
    if (answer == current) return;
    // The changed record comes back as a topic event and is shown as one
    // from the network would be.
    Report(session_.SetTopic(channel, " [ " + answer + " : " + session_.OwnNick() + "]"), {}, {});
}

void SendOperations::RingSelectedUser() { SendBellToFirstSelected(0); }

void SendOperations::RingSelectedUserChoosingBell() {
    const std::string caption = catalogue_.Text("NumBell");
    std::string answer;
    do {
        answer = InputBox ? InputBox(caption, caption, "0") : "0";
    } while (!IsDigits(answer) || answer.empty() || answer.size() >= kBellDigitsBelow);
    int number = 0;
    std::from_chars(answer.data(), answer.data() + answer.size(), number);
    SendBellToFirstSelected(number);
}

const UserEntry* SendOperations::FirstSelected(std::vector<UserEntry>& entries) const {
    entries = users_.Entries();
    for (const UserEntry& e : entries)
        if (e.Selected) return &e;
    return nullptr;
}

void SendOperations::SendBellToFirstSelected(int number) {
    std::vector<UserEntry> entries;
    const UserEntry* first = FirstSelected(entries);
    if (!first) {
        ConsoleError(catalogue_.Text("NoUsersSelect"));
        screen_.ActivateConsole();
        return;
    }
    // The list is rebuilt at most once per pass of the event loop, so the
    // peer may have left since; the engine carries the number's low 16 bits.
    Report(session_.SendBell(first->Nick, first->Address, number).Outcome, first->Nick, first->Address);
}

std::vector<std::string> CaptionNicks(std::string_view caption) {
    const auto timeEnd = caption.find("] ");
    if (caption.empty() || caption.front() != '[' || timeEnd == std::string_view::npos) return {};
    std::string_view rest = caption.substr(timeEnd + 2);
    if (rest.starts_with("<-")) {
        rest.remove_prefix(2);
        if (rest.starts_with("@")) rest.remove_prefix(1);
        else if (rest.ends_with(",")) rest.remove_suffix(1);
        return {std::string(rest)};
    }
    if (!rest.ends_with("->")) return {};
    rest.remove_suffix(2);
    // Split on commas alone: nicks may hold blanks.
    std::vector<std::string> nicks;
    for (;;) {
        const auto comma = rest.find(',');
        nicks.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return nicks;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace kelvo
