#pragma once
// kelvo-peer's commands on standard input: one line, a command word and its
// arguments (see PeerHelpText). Lines arrive as UTF-8; the engine gets
// Windows-1251.

#include <string>

#include "peer/PeerEvents.h"

namespace kelvo {

class Clock;
class TKelvo;

class PeerCommands {
public:
    PeerCommands(TKelvo& engine, const Clock& clock, LinePrinter print);

    // Runs one line. False when the line asks to quit.
    bool Execute(const std::string& utf8Line);

private:
    void Error(const std::string& command, const std::string& reason);
    // Positions of the peers with that nick, the own entry left out.
    std::vector<int> PositionsOf(const std::string& nick) const;

    TKelvo& engine_;
    const Clock& clock_;
    LinePrinter print_;
};

} // namespace kelvo
