#pragma once
// Prints every event of a chat session as one line (peer/EventLine.h).

#include <functional>
#include <string>

namespace kelvo {

class ChatSession;

using LinePrinter = std::function<void(const std::string& line)>;

// Prints the session's events: every engine event, the peer table's change
// (membership or a nick) and the network watch's console lines.
void WirePeerEvents(ChatSession& session, LinePrinter print);

} // namespace kelvo
