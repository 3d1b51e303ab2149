/*
 * Builds conversation values, orders them as keys, and derives from them the tab caption, the
 * history place and the recipient list. The factories set just the fields their kind uses, and the
 * functions below branch on Kind and Received, so a value with a mismatched pair gets the wrong
 * caption or place.
 */
#include "chat/Conversation.h"

#include <string_view>
#include <tuple>

#include "chat/MessageCatalogue.h"

namespace kelvo {

Conversation Conversation::ChannelPage(std::string name) {
    Conversation c;
    c.Kind = ConversationKind::Channel;
    c.Channel = std::move(name);
    return c;
}

Conversation Conversation::Person(std::string nick, std::string address) {
    Conversation c;
    c.Kind = ConversationKind::Person;
    c.Peers.push_back({std::move(nick), std::move(address)});
    return c;
}

Conversation Conversation::ReceivedMessage(std::string time, std::string nick, std::string address) {
    Conversation c;
    c.Kind = ConversationKind::Message;
    c.Peers.push_back({std::move(nick), std::move(address)});
    c.Opened = std::move(time);
    c.Received = true;
    return c;
}

Conversation Conversation::ReceivedToAll(std::string time, std::string nick, std::string address) {
    // Built as a single received message, then only the kind is changed; Received stays true,
    // which keeps ToEveryone false for it.
    Conversation c = ReceivedMessage(std::move(time), std::move(nick), std::move(address));
    c.Kind = ConversationKind::ToAll;
    return c;
}

Conversation Conversation::Written(std::string time, std::vector<ConversationPeer> peers) {
    Conversation c;
    c.Kind = ConversationKind::Message;
    c.Peers = std::move(peers);
    c.Opened = std::move(time);
    return c;
}

// Peers stays empty: the caption uses the catalogue's text instead of nicks, and RecipientsOf
// returns an empty string.
Conversation Conversation::WrittenToAll(std::string time) {
    Conversation c;
    c.Kind = ConversationKind::ToAll;
    c.Opened = std::move(time);
    return c;
}

// The pointer refers into Peers, so it is good only while this conversation lives and its list is
// unchanged. A received message to all gives nullptr although it holds one peer.
const ConversationPeer* Conversation::OnlyPeer() const {
    return IsPrivate() && Peers.size() == 1 ? &Peers.front() : nullptr;
}

std::strong_ordering Conversation::operator<=>(const Conversation& other) const {
    // Kinds are ordered as the enum declares them; past this line both sides have the same kind.
    if (auto kind = Kind <=> other.Kind; kind != 0) return kind;
    if (Kind == ConversationKind::Person) {
        const std::string_view mine = Peers.empty() ? std::string_view() : Peers.front().Nick;
        const std::string_view theirs = other.Peers.empty() ? std::string_view() : other.Peers.front().Nick;
        return mine <=> theirs;
    }
    // Peers compare in list order, addresses included, so the same people listed in another order
    // make a different key. Two messages from one peer with the same time text are equal.
    return std::tie(Channel, Peers, Opened, Received) <=>
           std::tie(other.Channel, other.Peers, other.Opened, other.Received);
}

std::string CaptionOf(const Conversation& c, const MessageCatalogue& catalogue) {
    const std::string stamp = "[" + c.Opened + "] ";
    const std::string first = c.Peers.empty() ? std::string() : c.Peers.front().Nick;
    switch (c.Kind) {
    case ConversationKind::Console: return "#";
    case ConversationKind::Channel: return c.Channel;
    case ConversationKind::Person: return first;
    case ConversationKind::ToAll:
        if (c.Received) return stamp + "<-@" + first;
        return stamp + "@" + catalogue.Text("MultiMessage") + "->";
    case ConversationKind::Message:
        // Single messages leave the switch for the code below, where a page without peers reads
        // "[time] ->".
        break;
    }
    if (c.Received) return stamp + "<-" + first;
    std::string caption = stamp;
    for (std::size_t i = 0; i < c.Peers.size(); ++i) caption += (i ? ", " : "") + c.Peers[i].Nick;
    return caption + "->";
}

HistoryPlace PlaceOf(const Conversation& c) {
    switch (c.Kind) {
    case ConversationKind::Console: return HistoryPlace::ConsolePlace();
    case ConversationKind::Channel: return HistoryPlace::Channel(c.Channel);
    default: break;
    }
    // A page written to several peers is filed under the first one alone.
    if (c.Peers.empty()) return HistoryPlace::Private({}, {});
    return HistoryPlace::Private(c.Peers.front().Nick, c.Peers.front().Address);
}

std::string RecipientsOf(const Conversation& c) {
    std::string list;
    for (const ConversationPeer& peer : c.Peers) list += "," + peer.Address;
    return list;
}

} // namespace kelvo
