/*
 * Turns each engine event into one text line and hands it to the printer. WirePeerEvents installs
 * the session's two handlers; the one for events runs LineOf, which picks the wording by the
 * event's type, and drops an empty result. LineOf also gets the session, because the event for a
 * changed peer table carries no count of its own.
 */
#include "peer/PeerEvents.h"

#include "chat/ChatSession.h"
#include "chat/EventPresenter.h"
#include "peer/EventLine.h"

namespace kelvo {

namespace {

// The comma goes before each name but the first, so {"a", "b"} gives "a,b", one name stands alone
// and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + names[i];
    return list;
}

std::string Code(PeerStatus status) { return std::string(1, StatusCode(status)); }

// One line per event (none for a topic that kept its text); the line names
// are the bot's output format and stay.
std::string LineOf(const EngineEvent& event, const ChatSession& session) {
    // The lambdas have no catch-all among them, so a new event type added to the variant does not
    // compile until it gets a line here. std::visit also needs the same return type from each,
    // which is why the skipped topic returns an empty std::string.
    return std::visit(
        Overloaded{
            [](const PeerAnnounced& e) {
                return EventLine("OnNewUser", {{"address", e.Address}, {"nick", e.Nick}, {"status", e.StatusCode},
                                               {"topic", e.Topic}, {"channels", Joined(e.Channels)}});
            },
            [](const PeerLeft& e) { return EventLine("OnUserExit", {{"address", e.Address}, {"nick", e.Nick}}); },
            [](const TopicChanged& e) {
                // Only the time moved: nothing a reader would call a change.
                if (!e.TextChanged) return std::string();
                // The nick here is the one who set the topic, taken from the topic itself.
                return EventLine("OnTopicChange",
                                 {{"channel", e.Topic.Channel}, {"topic", e.Topic.Text}, {"nick", e.Topic.SetterNick}});
            },
            [](const ChatLineReceived& e) {
                return EventLine("OnChatLine", {{"nick", e.From}, {"channel", e.Channel}, {"text", e.Text}});
            },
            [](const PrivateMessageReceived& e) {
                return EventLine("OnPrivateMessage", {{"address", e.Address}, {"nick", e.From}, {"text", e.Text}});
            },
            [](const MessageToAllReceived& e) {
                return EventLine("OnMultiMessage", {{"address", e.Address}, {"nick", e.From}, {"text", e.Text}});
            },
            [](const DeliveryConfirmed& e) {
                // The id is the number printed in the "sent" line, so a reader can match a
                // confirmation, or the failure below, to its message. One message to several peers
                // can give several such lines, told apart by the address.
                return EventLine("OnConfirm", {{"address", e.Peer.Address},
                                               {"nick", e.Peer.Nick},
                                               {"code", std::to_string(e.Code)},
                                               {"id", std::to_string(e.Id)}});
            },
            [](const DeliveryFailed& e) {
                return EventLine("OnUndelivered", {{"address", e.Peer.Address},
                                                   {"nick", e.Peer.Nick},
                                                   {"code", std::to_string(e.Code)},
                                                   {"id", std::to_string(e.Id)}});
            },
            [](const PeerLost& e) {
                return EventLine("OnUserLost", {{"address", e.Peer.Address}, {"nick", e.Peer.Nick}});
            },
            [](const PeerStatusChanged& e) {
                // Carries both codes, the new one and the one before, so a reader need not
                // remember the last status of each peer.
                return EventLine("OnUserStatus", {{"address", e.Peer.Address}, {"nick", e.Peer.Nick},
                                                  {"status", Code(e.Peer.Status)}, {"previous", Code(e.Previous)},
                                                  {"description", e.Peer.StatusText}});
            },
            [](const UnknownCommand& e) {
                return EventLine("OnLogLine", {{"text", UnknownCommandText(e.Code, e.Address)}});
            },
            [](const NickChanged& e) {
                return EventLine("OnNickChange", {{"address", e.Address}, {"old", e.OldNick}, {"new", e.NewNick}});
            },
            [](const InfoReceived& e) {
                return EventLine("OnUserInfo", {{"address", e.Address}, {"nick", e.From}, {"info", e.Text}});
            },
            [](const SendFailed&) { return EventLine("OnSendFailed"); },
            [](const BellRung& e) {
                return EventLine("OnBell",
                                 {{"address", e.Peer.Address}, {"nick", e.Peer.Nick}, {"number", std::to_string(e.Number)}});
            },
            [&session](const PeersChanged&) {
                // The count is read from the session when the line is made.
                return EventLine("OnUsersChanged", {{"count", std::to_string(session.PeerCount())}});
            },
        },
        event);
}

} // namespace

// Assigns both handlers outright, so whatever was set before is lost; code that wraps OnEvent, as
// WireDelivery does, has to run after this.
void WirePeerEvents(ChatSession& session, LinePrinter print) {
    // The handler is stored in the session it refers to, so the reference lasts as long as the
    // session stays in place. The printer is copied into each handler.
    session.OnEvent = [print, &session](const EngineEvent& event) {
        if (std::string line = LineOf(event, session); !line.empty()) print(line);
    };
    // Console lines are plain text rather than engine events, so they bypass LineOf and are
    // printed even when empty.
    session.OnConsoleLine = [print](const std::string& line) { print(EventLine("console", {{"line", line}})); };
}

} // namespace kelvo
