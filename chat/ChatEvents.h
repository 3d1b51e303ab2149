#pragma once
// What the engine reports, as values. The engine's own events hand out
// references into its peer table and topic list, which the next datagram
// may change or remove; the session copies what each event names before
// anything above the network layer sees it, so nothing up there ever holds
// a pointer into the engine's tables.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// The fields of a received datagram; the first is always the sender's nick.
using DatagramFields = std::vector<std::string>;

// One entry of the peer table, copied.
struct PeerValue {
    std::string Nick;
    std::string Address;
    char Status = '1';
    std::string StatusDescr;
    // Seconds since the peer was last heard (for the user list's tip).
    std::int64_t SilentSeconds = 0;
    bool operator==(const PeerValue&) const = default;
};

// One channel's topic record, copied.
struct TopicValue {
    std::string Channel;
    std::string TopicText;
    std::uint32_t TopicTime = 0; // Unix seconds of the local wall clock
    std::string SetterAddress;
    std::string SetterNick;
    bool operator==(const TopicValue&) const = default;
};

// The fourteen engine events in the engine's order, the peer table's
// change, and the lines of the network watch. An empty slot raises nothing.
struct ChatEvents {
    std::function<void(const DatagramFields&, const std::string& address)> OnNewUser;
    std::function<void(const DatagramFields&, const std::string& address)> OnUserExit;
    // The record is empty when the channel has none.
    std::function<void(const std::string& channel, const std::optional<TopicValue>& topic)> OnTopicChange;
    std::function<void(const DatagramFields&, const std::string& channel, const std::string& text)> OnChatLine;
    std::function<void(const DatagramFields&, const std::string& text, const std::string& address)> OnPrivateMessage;
    std::function<void(const DatagramFields&, const std::string& text, const std::string& address)> OnMultiMessage;
    std::function<void(const PeerValue& peer, std::uint16_t code)> OnConfirm;
    // The peer dropped for silence; its nick is the one it had then.
    std::function<void(const PeerValue& peer)> OnUserLost;
    std::function<void(const PeerValue& peer, char previousStatus)> OnUserStatus;
    std::function<void(const std::string& text)> OnLogLine;
    std::function<void(const DatagramFields&, const std::string& newNick, const std::string& address)> OnNickChange;
    std::function<void(const DatagramFields&, const std::string& info, const std::string& address)> OnUserInfo;
    // Raised after the session has switched the network watch on.
    std::function<void()> OnSendFailed;
    std::function<void(const PeerValue& peer, int number)> OnBell;
    // The peer table's membership, a nick or a status changed; read the
    // table again with ChatSession::Peers.
    std::function<void()> OnUsersChanged;

    // The network watch: a console line in chat markup, and the switch to
    // the console tab that follows each tick.
    std::function<void(const std::string& line)> ConsoleAdd;
    std::function<void()> ActivateConsole;
};

} // namespace kelvo
