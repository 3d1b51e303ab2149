#pragma once
// Where history.sqlite lives: beside chat.ini. A portable copy keeps it in
// the program's own folder; an installed copy in the user's data folder,
// $XDG_DATA_HOME/kelvo (~/.local/share/kelvo), as platform/ProgramFolder.h
// decides for chat.ini.

#include <string>

namespace kelvo {

inline constexpr const char* kHistoryFileName = "history.sqlite";

// Empty when an installed copy has no user folder to keep it in.
std::string HistoryFilePath(const std::string& executableFolder, bool executableFolderWritable,
                            const std::string& userFolder);

// The same for the running program.
std::string HistoryFilePath();

} // namespace kelvo
