#pragma once
// Prints every event of the engine and of its peer table as one line
// (peer/EventLine.h).

#include <functional>
#include <string>

namespace kelvo {

class TKelvo;

using LinePrinter = std::function<void(const std::string& line)>;

// Fills the engine's fourteen event slots and the peer table's
// OnUsersChanged (printed only when membership or a nick changed). onSendFailed runs after the line for a failed send (the
// program switches its network watch on there).
void WirePeerEvents(TKelvo& engine, LinePrinter print, std::function<void()> onSendFailed);

} // namespace kelvo
