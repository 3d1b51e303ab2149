#include "peer/PeerCommands.h"

#include <charconv>

#include "net/ProtocolEngine.h"
#include "peer/EventLine.h"
#include "platform/cp1251.h"

namespace kelvo {

namespace {

// The first word of text (up to a blank) and the rest after one blank.
std::pair<std::string, std::string> SplitWord(const std::string& text) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

const char* const kTooLong = "text too long for one datagram";

} // namespace

PeerCommands::PeerCommands(TKelvo& engine, const Clock& clock, LinePrinter print)
    : engine_(engine), clock_(clock), print_(std::move(print)) {}

void PeerCommands::Error(const std::string& command, const std::string& reason) {
    print_(EventLine("error", {{"command", command}, {"reason", reason}}));
}

std::vector<int> PeerCommands::PositionsOf(const std::string& nick) const {
    std::vector<int> positions;
    for (int i = 0; i < engine_.Users.UserCount(); ++i) {
        const AChuvakInfo* peer = engine_.Users.UserAt(i);
        if (peer->Nick != nick) continue;
        if (peer->Nick == engine_.OwnNick() && peer->Address == engine_.OwnAddress) continue;
        positions.push_back(i);
    }
    return positions;
}

bool PeerCommands::Execute(const std::string& utf8Line) {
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
        const bool sent = command == "say"
                              ? engine_.SendChatLine(channel, text, engine_.BroadcastAddress)
                              : engine_.SetTopic(channel, text, UnixSeconds(clock_.LocalMillis()));
        if (!sent) Error(command, kTooLong);
    } else if (command == "msg") {
        auto [nick, text] = SplitWord(rest);
        std::vector<int> positions = PositionsOf(nick);
        // Peers in status 5 are offline: they would confirm and never show it.
        std::vector<std::string> addresses;
        for (int p : positions)
            if (engine_.Users.UserAt(p)->Status != '5') addresses.push_back(engine_.Users.UserAt(p)->Address);
        if (addresses.empty()) {
            Error(command, positions.empty() ? "no peer with that nick" : "the peer is offline");
            return true;
        }
        for (const std::string& address : addresses) {
            if (!engine_.SendPrivate(nick, text, address)) {
                Error(command, kTooLong);
                break;
            }
        }
    } else if (command == "all") {
        if (!engine_.SendMulti(rest)) Error(command, kTooLong);
    } else if (command == "bell" || command == "info") {
        auto [nick, numberText] = SplitWord(rest);
        int number = 0;
        if (command == "bell" && !numberText.empty()) {
            auto [end, ec] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
            if (ec != std::errc() || end != numberText.data() + numberText.size() || number < 0 ||
                number > 65535) {
                Error(command, "the bell number is a whole number from 0 to 65535");
                return true;
            }
        }
        std::vector<int> positions = PositionsOf(nick);
        if (positions.empty()) {
            Error(command, "no peer with that nick");
            return true;
        }
        if (command == "bell") {
            // The engine may drop entries while sending: copy the one we ring.
            AChuvakInfo recipient = *engine_.Users.UserAt(positions.front());
            if (!engine_.SendBell(recipient, number)) Error(command, kTooLong);
        } else {
            engine_.RequestInfo(positions.front());
        }
    } else if (command == "nick") {
        if (rest.empty()) Error(command, "needs a nick");
        else if (rest.size() > TKelvo::MaxOwnNickSize) Error(command, kTooLong);
        else engine_.SetNick(rest);
    } else if (command == "status") {
        auto [code, description] = SplitWord(rest);
        if (code.size() != 1 || code[0] < '1' || code[0] > '5') {
            Error(command, "the status is 1, 2, 3, 4 or 5");
            return true;
        }
        // The engine would send a description cut to fit; a typed one that
        // does not fit is refused like any other text.
        const std::string& descr = rest.size() > 1 ? description : engine_.StatusDescr;
        const std::string_view status(code.data(), 1);
        if (FieldOffset(cmdStatus) + EncodedFieldsSize({engine_.OwnNick(), status, descr}) > MaxSendSize) {
            Error(command, kTooLong);
            return true;
        }
        engine_.StatusDescr = descr;
        engine_.SetStatus(code[0]);
    } else if (command == "nicks") {
        engine_.SendNickList();
        const int count = engine_.Users.UserCount();
        for (int i = 0; i < count; ++i) {
            const AChuvakInfo* peer = engine_.Users.UserAt(i);
            print_(EventLine("user", {{"position", std::to_string(i)}, {"address", peer->Address},
                                      {"nick", peer->Nick}, {"status", std::string(1, peer->Status)},
                                      {"description", peer->StatusDescr}}));
        }
        print_(EventLine("users", {{"count", std::to_string(count)}}));
    } else {
        Error(command, "unknown command");
    }
    return true;
}

} // namespace kelvo
