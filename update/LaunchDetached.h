#pragma once
// Starts a program that outlives this one: in a session of its own (so no
// terminal and no signal meant for this program's group reaches it), in the
// given working folder, with its standard streams on /dev/null, none of this
// process's open files, no blocked signals and default signal handling, and
// this process's environment (the desktop session's variables with it).

#include <string>
#include <vector>

namespace kelvo {

struct LaunchResult {
    long pid = -1;       // the started process, also its session's id
    std::string error;   // why it did not start, when pid is -1
};

// argv[0] is the program's path; it is not looked up on PATH.
LaunchResult LaunchDetached(const std::vector<std::string>& argv, const std::string& workingFolder);

} // namespace kelvo
