#pragma once
// The folder every file of the program is looked up in: chat.ini, the language
// files, smiles.bmp, the sounds folder, the update files. A copy the user can
// write to keeps everything beside the program (a portable copy). A copy
// installed where the user cannot write uses a per-user folder instead,
// $XDG_DATA_HOME/kelvo (~/.local/share/kelvo by default), filled on first use
// with the data files of the install.

#include <string>

namespace kelvo {

// The running executable's folder (through /proc/self/exe), no trailing slash.
std::string ExecutableFolder();

// $XDG_DATA_HOME/kelvo when that variable holds an absolute path, else
// $HOME/.local/share/kelvo; empty when neither can be formed.
std::string UserDataFolder(const char* xdgDataHome, const char* home);

// Where an install keeps its data files: <prefix>/share/kelvo beside a
// <prefix>/bin, when that folder exists; otherwise the executable's folder.
std::string InstallDataFolder(const std::string& executableFolder);

// A portable copy: its executable's folder is writable and not an install's
// bin folder (see InstallDataFolder); it keeps everything beside the program.
bool IsPortableCopy(const std::string& executableFolder, bool executableFolderWritable);

// Copies into `to` every data file of `from` (regular files without execute
// permission, and the files of its "sounds" folder) that `to` does not have
// yet; files already there, the user's settings among them, are kept.
bool SeedFolder(const std::string& from, const std::string& to);

// The choice itself: the executable's folder for a portable copy, else the
// seeded per-user folder (the executable's folder again when that cannot be
// made).
std::string ChooseProgramFolder(const std::string& executableFolder, bool executableFolderWritable,
                                const std::string& userFolder);

// The program's folder, worked out once per process.
const std::string& ProgramFolder();

} // namespace kelvo
