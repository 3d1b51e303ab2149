/*
 * Chooses the one folder the program keeps its files in and fills it when it is the user's own.
 * ProgramFolder collects the executable's folder, its write permission and the environment
 * variables, and ChooseProgramFolder decides from these. Seeding comes before the final check,
 * because it is what creates the user's folder.
 */
#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace kelvo {
namespace fs = std::filesystem;

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable link the current directory stands in.
    if (ec) return ".";
    std::string folder = exe.parent_path().string();
    return folder.empty() ? "/" : folder;
}

std::string UserDataFolder(const char* xdgDataHome, const char* home) {
    // A relative value is passed over, as the XDG rules ask, and so is an empty one, whose first
    // character is the closing zero.
    if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/kelvo";
    if (home && home[0] == '/') return std::string(home) + "/.local/share/kelvo";
    return {};
}

std::string InstallDataFolder(const std::string& executableFolder) {
    std::error_code ec;
    fs::path exe(executableFolder);
    // For /usr/bin this is /usr/share/kelvo.
    fs::path shared = exe.parent_path() / "share" / "kelvo";
    if (exe.filename() == "bin" && fs::is_directory(shared, ec)) return shared.string();
    // Returned unchanged, because IsPortableCopy compares the result with its argument to tell
    // that no share folder was found.
    return executableFolder;
}

namespace {

bool CopyMissingDataFiles(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // Tested apart from the creation, so a folder that was there before is as good as a new one.
    if (!fs::is_directory(to, ec)) return false;
    bool ok = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        fs::perms perms = entry.status(ec).permissions();
        // One execute bit of the three is enough to leave a file out, which keeps the program
        // itself from being copied.
        if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none)
            continue;
        fs::path target = to / entry.path().filename();
        if (fs::exists(target, ec)) continue;
        std::error_code copyError;
        fs::copy_file(entry.path(), target, copyError);
        // The copy is the user's to change, whatever rights the installed
        // file has: a read-only chat.ini would never be saved.
        if (!copyError) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, copyError);
        ok = ok && !copyError;
    }
    return ok && !ec;
}

} // namespace

bool SeedFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    bool ok = CopyMissingDataFiles(from, to);
    fs::path sounds = fs::path(from) / "sounds";
    // The copy stands left of "&& ok" so that the sounds are still copied after a failure among
    // the other files. An install without a sounds folder is no failure.
    if (fs::is_directory(sounds, ec)) ok = CopyMissingDataFiles(sounds, fs::path(to) / "sounds") && ok;
    return ok;
}

bool IsPortableCopy(const std::string& executableFolder, bool executableFolderWritable) {
    // An install's bin folder is never the program folder, not even for a
    // user who can write it: its data files lie in the install's share folder.
    return executableFolderWritable && InstallDataFolder(executableFolder) == executableFolder;
}

std::string ChooseProgramFolder(const std::string& executableFolder, bool executableFolderWritable,
                                const std::string& userFolder) {
    if (IsPortableCopy(executableFolder, executableFolderWritable) || userFolder.empty()) return executableFolder;
    // The result is not looked at: a folder that was only partly filled is still used, and only a
    // missing one leads back to the executable's folder.
    SeedFolder(InstallDataFolder(executableFolder), userFolder);
    std::error_code ec;
    return fs::is_directory(userFolder, ec) ? userFolder : executableFolder;
}

const std::string& ProgramFolder() {
    // Worked out at the first call, so later changes of the environment or of permissions have no
    // effect on a running process.
    static const std::string folder = [] {
        std::string exe = ExecutableFolder();
        return ChooseProgramFolder(exe, ::access(exe.c_str(), W_OK) == 0,
                                   UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
    }();
    return folder;
}

} // namespace kelvo
