#pragma once
// The executable file names of the running processes, from /proc: for each
// process the last part of its "exe" link (without the " (deleted)" the
// kernel adds once the file was replaced, as an upgrade does), or its
// "comm" name where the link cannot be read (another user's process, a
// kernel thread). Processes in the order of their ids; one that ends while
// it is read is left out. A /proc that cannot be listed gives an empty list.

#include <string>
#include <vector>

namespace kelvo {

// Names as Windows-1251 texts, like the status rules they are matched with.
// procRoot: a folder of the same shape as /proc (tests use a fake tree).
std::vector<std::string> ListRunningPrograms(const std::string& procRoot = "/proc");

} // namespace kelvo
