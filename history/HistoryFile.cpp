/*
 * Picks the folder for the history file from plain arguments, which the overload without arguments
 * gathers from the running process.
 */
#include "history/HistoryFile.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/ProgramFolder.h"

namespace kelvo {

std::string HistoryFilePath(const std::string& executableFolder, bool executableFolderWritable,
                            const std::string& userFolder) {
    // Tested first, so a portable copy gets a path even when userFolder is empty.
    if (IsPortableCopy(executableFolder, executableFolderWritable))
        return executableFolder + "/" + kHistoryFileName;
    if (userFolder.empty()) return {};
    return userFolder + "/" + kHistoryFileName;
}

std::string HistoryFilePath() {
    const std::string exe = ExecutableFolder();
    // access() fails on an empty path, so an empty exe counts as not writable.
    return HistoryFilePath(exe, ::access(exe.c_str(), W_OK) == 0,
                           UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
}

} // namespace kelvo
