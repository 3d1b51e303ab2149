#include "ui/LazySoundPlayer.h"

#include <QFileInfo>
#include <QString>

namespace kelvo {

namespace {
using CreatePlayer = SoundPlayer* (*)();
} // namespace

LazySoundPlayer::LazySoundPlayer(std::string programFolder) : folder_(std::move(programFolder)) {}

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
    if (!tried_) Load();
    if (player_) player_->Play(path);
}

} // namespace kelvo
