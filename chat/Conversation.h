#pragma once
// What a page talks to, as a value: the console, a channel, one person, a
// message page of its own (one message received, or a page the user opened
// for some people), a message to all. Pages, file offers and history
// places are keyed by it; the tab caption is made from it here and never
// read back. Texts are Windows-1251.

#include <compare>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

namespace kelvo {

class MessageCatalogue;

enum class ConversationKind {
    Console,
    Channel,
    Person,   // every private message with one peer, both ways, on one page
    Message,  // a page of its own: one received message, or opened by the user for some peers
    ToAll,    // a message to all: received from one peer, or written by the user
};

struct ConversationPeer {
    std::string Nick;
    std::string Address;
    auto operator<=>(const ConversationPeer&) const = default;
};

struct Conversation {
    ConversationKind Kind = ConversationKind::Console;
    std::string Channel;                  // Channel: its name
    std::vector<ConversationPeer> Peers;  // Person: the peer; Message: its peers; ToAll: the sender when received
    std::string Opened;                   // Message, ToAll: the time text the page opened at
    bool Received = false;                // Message, ToAll: opened by a message from the peer

    static Conversation ConsolePage() { return {}; }
    static Conversation ChannelPage(std::string name);
    static Conversation Person(std::string nick, std::string address);
    static Conversation ReceivedMessage(std::string time, std::string nick, std::string address);
    static Conversation ReceivedToAll(std::string time, std::string nick, std::string address);
    static Conversation Written(std::string time, std::vector<ConversationPeer> peers);
    static Conversation WrittenToAll(std::string time);

    bool IsPrivate() const { return Kind == ConversationKind::Person || Kind == ConversationKind::Message; }
    // A page the user wrote to all from (a received message to all is
    // answered to its sender alone).
    bool ToEveryone() const { return Kind == ConversationKind::ToAll && !Received; }
    // The one peer of a private conversation with one peer; nullptr otherwise.
    const ConversationPeer* OnlyPeer() const;

    // A person is one conversation whatever address it writes from: its
    // key is the nick. Every other conversation compares by all it holds.
    std::strong_ordering operator<=>(const Conversation& other) const;
    bool operator==(const Conversation& other) const { return (*this <=> other) == 0; }
};

// The tab caption: "#" for the console, the channel's name, the person's
// nick, "[time] <-nick" for a message received on a page of its own,
// "[time] <-@nick" for one to all, "[time] vera, boris->" for a page the
// user opened, "[time] @" + the "to all" text + "->" for one to all.
std::string CaptionOf(const Conversation& conversation, const MessageCatalogue& catalogue);

// Where the history keeps its lines: the console, the channel, the one peer
// (a received message to all: its sender; one written to all: nobody).
HistoryPlace PlaceOf(const Conversation& conversation);

// The addresses a page sends to, comma-separated, each after a comma
// (",192.0.2.5,192.0.2.6"), as the message pages keep them.
std::string RecipientsOf(const Conversation& conversation);

} // namespace kelvo
