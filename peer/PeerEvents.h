#pragma once
// Prints every event of a chat session as one line (peer/EventLine.h).

#include <functional>
#include <string>

namespace kelvo {

class ChatSession;

using LinePrinter = std::function<void(const std::string& line)>;

// Fills the session's event slots: the engine's fourteen events, the peer
// table's change (printed only when membership or a nick changed) and the
// network watch's console lines.
void WirePeerEvents(ChatSession& session, LinePrinter print);

} // namespace kelvo
