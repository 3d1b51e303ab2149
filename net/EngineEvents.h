#pragma once
// What the engine reports, as values. The engine queues them while it
// handles an input (a datagram, a timeout, a command) and the host takes
// them with ProtocolEngine::PollEvent once the engine's state has settled,
// so every event is a copy and nothing holds a reference into the
// engine's tables.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "net/PeerStatus.h"

namespace kelvo {

// One entry of the peer table, copied.
struct PeerInfo {
    std::string Nick;
    std::string Address;
    PeerStatus Status = PeerStatus::Active;
    std::string StatusText;
    // Whole seconds since the peer was last heard (for the user list's tip).
    int64_t SilentSeconds = 0;
    bool operator==(const PeerInfo&) const = default;
};

// How old a topic is that nobody set: any topic a peer holds outranks it.
// A window that switches to a channel without a topic asks for one with a
// topic this old.
inline constexpr std::uint32_t kUnsetTopicAge = 999999999;

// One channel's topic record.
struct ChannelTopic {
    std::string Channel;
    std::string Text;
    uint32_t Time = 0; // Unix seconds of the local wall clock
    std::string SetterAddress;
    std::string SetterNick;
    bool operator==(const ChannelTopic&) const = default;
};

// A peer announced itself (it started, or came back): its status code as
// sent, the first channel's topic and the channel names it listed.
struct PeerAnnounced {
    std::string Nick;
    std::string Address;
    std::string StatusCode;
    std::string Topic;
    std::vector<std::string> Channels;
};
// A peer said goodbye.
struct PeerLeft {
    std::string Nick;
    std::string Address;
};
// A peer silent too long was dropped from the table.
struct PeerLost {
    PeerInfo Peer;
};
struct PeerStatusChanged {
    PeerInfo Peer; // with its new status
    PeerStatus Previous = PeerStatus::Active;
};
struct NickChanged {
    std::string OldNick;
    std::string NewNick;
    std::string Address;
};
// A channel's topic record took a newer topic. A peer that starts again
// announces the topic everybody holds, often with a newer time: then only
// the time (and perhaps the setter) moved, and the text is what was shown.
struct TopicChanged {
    ChannelTopic Topic;
    bool TextChanged = true; // false: the record held this text already
};
struct ChatLineReceived {
    std::string From; // the speaker's nick
    std::string Address;
    std::string Channel;
    std::string Text;
};
// A private message to us.
struct PrivateMessageReceived {
    std::string From;
    std::string Address;
    std::string Text;
};
// A message to everybody, from somebody else.
struct MessageToAllReceived {
    std::string From;
    std::string Address;
    std::string Text;
};
// The engine's own number of a message it sent (a private message, a
// message to all, a bell): counted from 1 for the engine's life, never on
// the wire. 0: none.
using MessageId = std::uint64_t;

// A peer confirmed one of our datagrams that awaited it.
struct DeliveryConfirmed {
    PeerInfo Peer;
    uint16_t Code = 0; // the confirmed datagram's command code
    MessageId Id = 0;  // the message it confirms
};
// A peer will not confirm a message any more: the resends are used up (or
// it cannot be sent again), the peer's entry left the table, or the
// recipient was not in the table when it went out. Raised once per peer
// and message; a confirmation that still comes late raises
// DeliveryConfirmed as usual.
struct DeliveryFailed {
    PeerInfo Peer;
    uint16_t Code = 0;
    MessageId Id = 0;
};
// The answer to our info request: the peer's version and self-description.
struct InfoReceived {
    std::string From;
    std::string Address;
    std::string Text;
};
struct BellRung {
    PeerInfo Peer;
    int Number = 0; // which bell sound
};
// A datagram with our identifier but a code we do not know.
struct UnknownCommand {
    uint16_t Code = 0;
    std::string Address;
};
// A datagram could not be handed to the network.
struct SendFailed {};
// The table's membership or a nick changed: read it again.
struct PeersChanged {};

using EngineEvent =
    std::variant<PeerAnnounced, PeerLeft, PeerLost, PeerStatusChanged, NickChanged, TopicChanged,
                 ChatLineReceived, PrivateMessageReceived, MessageToAllReceived, DeliveryConfirmed,
                 DeliveryFailed, InfoReceived, BellRung, UnknownCommand, SendFailed, PeersChanged>;

// For std::visit with one lambda per event type.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace kelvo
