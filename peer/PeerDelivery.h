#pragma once
// kelvo-peer's delivery bookkeeping: the session's confirmations and
// failures go to the tracker (each names the message it is about), each
// command's message is one outgoing line there, and the history, when one
// is kept, stores each line's state as it changes.

namespace kelvo {

class ChatSession;
class DeliveryTracker;
class PeerCommands;
class PeerHistory;

// Wraps the session's OnEvent (set it first): the tracker hears every
// event before the handler there. `history` may be null.
void WireDelivery(ChatSession& session, PeerCommands& commands, DeliveryTracker& tracker, PeerHistory* history);

} // namespace kelvo
