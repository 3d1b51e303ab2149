#include "ui/LazySoundPlayer.h"

#include <QFileInfo>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kelvo {

namespace {
using CreatePlayer = SoundPlayer* (*)();

bool SocketAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return answers;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

bool LazySoundPlayer::PulseServerAnswers() {
    // PULSE_SERVER: addresses separated by blanks, each maybe after a
    // "{machine}" and as "unix:PATH", a plain path, or a network address.
    std::istringstream servers(Environment("PULSE_SERVER"));
    bool given = false;
    for (std::string server; servers >> server;) {
        given = true;
        if (server.front() == '{') {
            const size_t end = server.find('}');
            server = end == std::string::npos ? "" : server.substr(end + 1);
        }
        if (server.rfind("unix:", 0) == 0) server.erase(0, 5);
        if (server.empty()) continue;
        if (server.front() != '/') return true;
        if (SocketAnswers(server)) return true;
    }
    if (given) return false;
    const std::string runtime = Environment("PULSE_RUNTIME_PATH"), user = Environment("XDG_RUNTIME_DIR");
    return (!runtime.empty() && SocketAnswers(runtime + "/native")) ||
           (!user.empty() && SocketAnswers(user + "/pulse/native")) ||
           SocketAnswers("/run/user/" + std::to_string(::getuid()) + "/pulse/native") ||
           SocketAnswers("/run/pulse/native") || SocketAnswers("/var/run/pulse/native");
}

LazySoundPlayer::LazySoundPlayer(std::string programFolder)
    : ServerAnswers(PulseServerAnswers), folder_(std::move(programFolder)) {}

// The player goes before the module that holds its code; the module stays
// mapped (Qt keeps libraries loaded until the process ends).
LazySoundPlayer::~LazySoundPlayer() { player_.reset(); }

bool LazySoundPlayer::Load() {
    tried_ = true;
    const QString folder = QString::fromStdString(folder_);
    for (const QString& candidate : {folder + "/" + kModuleName, folder + "/../lib/kelvo/modules/" + kModuleName}) {
        if (!QFileInfo(candidate).isFile()) continue;
        module_.setFileName(candidate);
        auto create = reinterpret_cast<CreatePlayer>(module_.resolve("KelvoCreateSoundPlayer"));
        if (!create) continue;
        player_.reset(create());
        return player_ != nullptr;
    }
    return false;
}

void LazySoundPlayer::Play(const std::string& path) {
    if (!tried_) {
        // A connection attempt to a local socket: cheap enough to make at
        // every sound until a server answers.
        if (ServerAnswers && !ServerAnswers()) return;
        Load();
    }
    if (player_) player_->Play(path);
}

} // namespace kelvo
