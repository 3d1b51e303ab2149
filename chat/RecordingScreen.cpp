/*
 * Records the lines the window shows: each goes to the real screen first, then to the history with
 * a kind, a place and a sender. FactsOf derives kind and sender from an event, Describe stores
 * them in facts_, and both Add methods read them there. So the facts must be set before an event's
 * lines are added and emptied afterwards, or a later notice would be filed under the previous
 * sender.
 */
#include "chat/RecordingScreen.h"

#include "chat/HistoryRecorder.h"

namespace kelvo {
namespace {

LineFacts Facts(HistoryKind kind, const std::string& nick, const std::string& address) {
    return {true, kind, nick, address};
}

struct FactsVisitor {
    LineFacts operator()(const PeerAnnounced& e) const { return Facts(HistoryKind::Join, e.Nick, e.Address); }
    LineFacts operator()(const PeerLeft& e) const { return Facts(HistoryKind::Leave, e.Nick, e.Address); }
    LineFacts operator()(const PeerLost& e) const { return Facts(HistoryKind::Leave, e.Peer.Nick, e.Peer.Address); }
    LineFacts operator()(const PeerStatusChanged& e) const {
        return Facts(HistoryKind::Status, e.Peer.Nick, e.Peer.Address);
    }
    // Filed under the new nick, with the same kind as a status change.
    LineFacts operator()(const NickChanged& e) const { return Facts(HistoryKind::Status, e.NewNick, e.Address); }
    LineFacts operator()(const TopicChanged& e) const {
        return Facts(HistoryKind::Topic, e.Topic.SetterNick, e.Topic.SetterAddress);
    }
    LineFacts operator()(const ChatLineReceived& e) const {
        return Facts(HistoryKind::ChannelLine, e.From, e.Address);
    }
    LineFacts operator()(const PrivateMessageReceived& e) const {
        return Facts(HistoryKind::PrivateIn, e.From, e.Address);
    }
    LineFacts operator()(const MessageToAllReceived& e) const {
        return Facts(HistoryKind::ToAllIn, e.From, e.Address);
    }
    LineFacts operator()(const DeliveryConfirmed& e) const {
        return Facts(HistoryKind::Console, e.Peer.Nick, e.Peer.Address);
    }
    LineFacts operator()(const InfoReceived& e) const { return Facts(HistoryKind::Console, e.From, e.Address); }
    LineFacts operator()(const BellRung& e) const { return Facts(HistoryKind::Bell, e.Peer.Nick, e.Peer.Address); }
    LineFacts operator()(const UnknownCommand& e) const { return Facts(HistoryKind::Console, {}, e.Address); }
    // Catches the event types without an overload above, since an exact non-template match wins.
    // Known stays false, so the Add methods fall back on their defaults.
    template <typename Other>
    LineFacts operator()(const Other&) const {
        return {};
    }
};

} // namespace

LineFacts FactsOf(const EngineEvent& event) { return std::visit(FactsVisitor{}, event); }

void RecordingScreen::AddChannelLine(const std::string& channel, const std::string& line) {
    // A line for a channel without a page is dropped by the screen: not shown, not kept.
    if (!shown_.HasChannelTab(channel)) return;
    shown_.AddChannelLine(channel, line);
    const bool console = channel == kConsolePage;
    HistoryKind kind = console ? HistoryKind::Console : HistoryKind::ChannelLine;
    // The event decides the kind but never the place: a PeerAnnounced shown on "#" is recorded as
    // Join at the console place.
    if (facts_.Known) kind = facts_.Kind;
    const HistoryPlace place = console ? HistoryPlace::ConsolePlace() : HistoryPlace::Channel(channel);
    history_.Record(kind, place, facts_.SenderNick, facts_.SenderAddress, line);
}

void RecordingScreen::AddMessageLine(const Conversation& conversation, const std::string& line) {
    shown_.AddMessageLine(conversation, line);
    const HistoryPlace place = PlaceOf(conversation);
    const HistoryKind kind = facts_.Known ? facts_.Kind : HistoryKind::PrivateIn;
    // Without facts the line counts as the peer's own, so the place supplies nick and address.
    const std::string& nick = facts_.Known ? facts_.SenderNick : place.name;
    const std::string& address = facts_.Known ? facts_.SenderAddress : place.address;
    history_.Record(kind, place, nick, address, line);
}

} // namespace kelvo
