/*
 * Checks an update request, writes the launcher, the script and the transfer settings into the
 * program folder, and starts the launcher as a detached process. The first two files are copies of
 * built-in resources; the third is a resource text with lines for this attempt appended. A small
 * recorder keeps the paths written so far, so a failed write or launch can take them back. The
 * outcome is returned as a status, with a path or error text where one applies.
 */
#include "update/SelfUpdate.h"

#include <QFile>

#include <filesystem>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "update/HelpPage.h"
#include "update/LaunchDetached.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ResourceBytes(const char* file) {
    QFile resource(QStringLiteral(":/update/") + QString::fromLatin1(file));
    if (!resource.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = resource.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot: with
// the id it names one process, whatever later gets the same id. Empty when
// it cannot be read; the script then waits on the id alone.
std::string ProcessStartTime(long pid) {
    std::string stat;
    if (ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat) != FileRead::Loaded) return {};
    // The command name stands in parentheses as field 2 and may itself hold spaces or ')', so
    // counting starts after the last ')'. In "7 (a b) S 1" the first field read there is S, field
    // 3.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        std::size_t start = stat.find_first_not_of(' ', pos);
        if (start == std::string::npos) return {};
        std::size_t end = stat.find(' ', start);
        if (field == 22) return stat.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) return {};
        pos = end;
    }
    return {};
}

std::string TransferSettings(const SelfUpdateRequest& request) {
    std::string text = ResourceBytes(kUpdateTransferFile);
    // An empty result passes the missing resource on: Write refuses empty bytes, and
    // StartSelfUpdate then reports CannotCreateFile.
    if (text.empty()) return {};
    // Without a final line break, "server=" would be glued to the resource's last line.
    if (text.back() != '\n') text += '\n';
    text += "server=" + request.Settings.Server + "\n";
    text += "key=" + request.Settings.PublicKey + "\n";
    text += "pid=" + std::to_string(request.ProcessId) + "\n";
    text += "started=" + ProcessStartTime(request.ProcessId) + "\n";
    // Zero or a negative wait becomes 1 second.
    text += "wait=" + std::to_string(request.CloseWaitSeconds > 0 ? request.CloseWaitSeconds : 1) + "\n";
    text += "help=" + HelpPageFile(request.Language) + "\n";
    text += "version=" + request.Version + "\n";
    return text;
}

// Records a path only after its write succeeded, so RemoveAll leaves a file that could not be
// replaced alone. There is no clean-up on destruction: after a successful start the files must
// stay for the launcher.
class WrittenFiles {
public:
    bool Write(const std::string& path, const std::string& bytes) {
        if (bytes.empty() || !ReplaceWholeFile(path, bytes)) return false;
        paths_.push_back(path);
        return true;
    }
    void RemoveAll() {
        std::error_code ec;
        for (const std::string& path : paths_) fs::remove(path, ec);
        paths_.clear();
    }

private:
    std::vector<std::string> paths_;
};

} // namespace

bool UpdatesItself(const std::string& programFolder, const std::string& executableFolder) {
    return programFolder == executableFolder &&
           IsPortableCopy(executableFolder, ::access(executableFolder.c_str(), W_OK) == 0);
}

SelfUpdateResult StartSelfUpdate(const SelfUpdateRequest& request) {
    SelfUpdateResult result;
    if (request.Settings.Server.empty()) {
        result.Status = SelfUpdateStatus::NoServer;
        return result;
    }
    // Both values are written unescaped as single lines of the transfer file, and these checks
    // admit no line break.
    if (!IsUsableUpdateServer(request.Settings.Server) || !IsUsableUpdateKey(request.Settings.PublicKey)) {
        result.Status = SelfUpdateStatus::UnusableSettings;
        return result;
    }

    const std::string launcher = request.ProgramFolder + "/" + kUpdateLauncherFile;
    std::error_code ec;
    fs::remove(launcher, ec);  // a launcher left by an earlier attempt

    WrittenFiles written;
    const std::pair<std::string, std::string> files[] = {
        {launcher, ResourceBytes(kUpdateLauncherFile)},
        {request.ProgramFolder + "/" + kUpdateScriptFile, ResourceBytes(kUpdateScriptFile)},
        {request.ProgramFolder + "/" + kUpdateTransferFile, TransferSettings(request)},
    };
    for (const auto& [path, bytes] : files) {
        if (!written.Write(path, bytes)) {
            written.RemoveAll();
            result.Status = SelfUpdateStatus::CannotCreateFile;
            result.Path = path;
            return result;
        }
    }

    // The shell is given the launcher as an argument, so the file needs no execute permission.
    LaunchResult launched = LaunchDetached({"/bin/sh", launcher}, request.ProgramFolder);
    if (launched.pid < 0) {
        written.RemoveAll();
        result.Status = SelfUpdateStatus::CannotStart;
        result.Error = launched.error;
        return result;
    }
    result.Status = SelfUpdateStatus::Started;
    result.LauncherPid = launched.pid;
    return result;
}

} // namespace kelvo
