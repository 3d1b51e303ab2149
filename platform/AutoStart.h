#pragma once
// Starting with the desktop session: an XDG autostart entry
// <config home>/autostart/kelvo.desktop that runs this executable by its
// full path. On: the entry is written when it is missing or says something
// else; off: it is removed. Nothing here reports to the user: a folder that
// cannot be written leaves the choice to chat.ini alone.

#include <string>
#include <string_view>

namespace kelvo {

// $XDG_CONFIG_HOME when it holds an absolute path, else $HOME/.config;
// empty when neither can be formed.
std::string XdgConfigHome(const char* xdgConfigHome, const char* home);
std::string AutoStartEntryPath(const std::string& configHome);

// One argument of a desktop entry's Exec key, always quoted (quotes,
// backquotes, dollars and backslashes escaped inside), "%" doubled, then
// escaped as a string value ("\\", "\n", "\t", "\r").
std::string DesktopExecArgument(std::string_view argument);
// The whole entry for the executable.
std::string AutoStartEntry(const std::string& executablePath);

// False when the entry could not be written or removed.
bool SyncAutoStart(bool on, const std::string& executablePath, const std::string& configHome);
// This executable (/proc/self/exe) and the environment's config home.
bool SyncAutoStart(bool on);

} // namespace kelvo
