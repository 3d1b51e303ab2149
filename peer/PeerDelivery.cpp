/*
 * Joins the session's events, the typed commands and the history through the delivery tracker,
 * using callbacks that hold references and pointers to all of them, so each must outlive the
 * callbacks.
 */
#include "peer/PeerDelivery.h"

#include "chat/ChatSession.h"
#include "chat/DeliveryTracker.h"
#include "chat/HistoryRecorder.h"
#include "peer/PeerCommands.h"
#include "peer/PeerHistory.h"

namespace kelvo {

void WireDelivery(ChatSession& session, PeerCommands& commands, DeliveryTracker& tracker, PeerHistory* history) {
    // The initializer copies the present handler before the assignment replaces it. A second call
    // would wrap this wrapper, and the tracker would take each event twice.
    session.OnEvent = [&tracker, shown = session.OnEvent](const EngineEvent& event) {
        tracker.Take(event);
        if (shown) shown(event);
    };
    commands.SetDeliveryTracker(&tracker);
    if (!history) return;
    commands.Sent = [&session, history](const std::string& nick, const std::string& address, const std::string& text,
                                        OutgoingKey key, const DeliveryState& state) {
        // Both empty is how the all command reports its message; the key lets DeliveryChanged find
        // the stored line later.
        if (nick.empty() && address.empty()) history->RecordSentToAll(session.OwnNick(), text, key, state);
        else history->RecordSentPrivate(session.OwnNick(), nick, address, text, key, state);
    };
    tracker.Changed = [history](OutgoingKey key, const DeliveryState& state) {
        history->Recorder().DeliveryChanged(key, state);
    };
}

} // namespace kelvo
