#pragma once
// The self-update of a portable copy: everything in one folder the user can
// write, the program beside its data. An installed copy (a package in
// /usr/bin with its data in /usr/share/kelvo, or any copy whose folder the
// user cannot write) is updated by the system's package manager instead.
//
// The program carries the update's files as a Qt resource (update/package).
// When the user has agreed, StartSelfUpdate writes them into the program
// folder and starts the launcher detached; the program then closes through
// its ordinary shutdown. Nothing is written before that call, so a No
// leaves no file behind.
//
//   kelvo.sh         the launcher: runs the script with its output going to
//                    kelvoupload.log, then removes itself
//   kelvoupload.sh   the update script (what it does: its opening comment)
//   kelvoupload.txt  its transfer settings: the resource's fixed lines, then
//                    server, key, pid, started, wait, help and version of
//                    this attempt
//
// The script leaves kelvoupload.log (appended by every attempt) and, after
// a successful update, the installer kelvo_setup for the next one.

#include <string>

#include "update/UpdateSettings.h"

namespace kelvo {

inline constexpr const char* kUpdateLauncherFile = "kelvo.sh";
inline constexpr const char* kUpdateScriptFile = "kelvoupload.sh";
inline constexpr const char* kUpdateTransferFile = "kelvoupload.txt";

struct SelfUpdateRequest {
    std::string ProgramFolder;
    long ProcessId = 0;  // the running program: the script waits for it to end
    UpdateSettings Settings;
    std::string Language;      // chat.ini Main Language: picks the help page
    int CloseWaitSeconds = 30; // how long the script waits before asking, again and again, to close it
    std::string Version = KELVO_VERSION;  // the script refuses an installer of an older version
};

enum class SelfUpdateStatus {
    Started,
    NoServer,          // [Update] Server is not set
    UnusableSettings,  // Server or PublicKey cannot be used as they stand
    CannotCreateFile,  // Path could not be written
    CannotStart,       // the launcher did not start (Error says why)
};

struct SelfUpdateResult {
    SelfUpdateStatus Status = SelfUpdateStatus::CannotStart;
    std::string Path;
    std::string Error;
    long LauncherPid = -1;  // when started: the launcher, leader of its own session
};

// True for a portable copy: the program folder is the executable's own, the
// user can write it, and it is not an install's bin folder.
bool UpdatesItself(const std::string& programFolder, const std::string& executableFolder);

// Checks the settings, then writes the three files (replacing any left by an
// earlier attempt) and starts the launcher. Unless it returns Started, it
// has removed every file it wrote.
SelfUpdateResult StartSelfUpdate(const SelfUpdateRequest& request);

} // namespace kelvo
