/*
 * Keeps the desktop session's autostart entry in step with an on/off choice. The one-argument
 * SyncAutoStart finds this executable and the config home, then calls the other one, which removes
 * the entry or compares it with the text it should have and writes it only if they differ. An
 * empty config home means no place was found, and the sync fails without touching a file.
 */
#include "platform/AutoStart.h"

#include "platform/BackslashEscapes.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"

namespace kelvo {
namespace fs = std::filesystem;

std::string XdgConfigHome(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/') return xdgConfigHome;
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

std::string AutoStartEntryPath(const std::string& configHome) {
    return configHome + "/autostart/kelvo.desktop";
}

// Two layers of escaping: the path /opt/a$b is first quoted as "/opt/a\$b", and EscapeValue then
// doubles the backslash to give "/opt/a\\$b".
std::string DesktopExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string-value escapes are undone before the quoting is read, so
    // they go on last.
    return EscapeValue(quoted);
}

std::string AutoStartEntry(const std::string& executablePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kelvo\n"
           "Exec=" + DesktopExecArgument(executablePath) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SyncAutoStart(bool on, const std::string& executablePath, const std::string& configHome) {
    if (configHome.empty()) return false;
    const std::string path = AutoStartEntryPath(configHome);
    std::error_code ec;
    if (!on) {
        // Removing an entry that does not exist sets no error, so switching off twice succeeds
        // both times.
        fs::remove(path, ec);
        return !ec;
    }
    const std::string entry = AutoStartEntry(executablePath);
    std::string present;
    // An entry that cannot be read counts as different and goes on to the write.
    if (ReadWholeFile(path, present) == FileRead::Loaded && present == entry) return true;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) return false;
    return ReplaceWholeFile(path, entry);
}

bool SyncAutoStart(bool on) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    return SyncAutoStart(on, exe.string(), XdgConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

} // namespace kelvo
