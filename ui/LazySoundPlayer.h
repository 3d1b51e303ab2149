#pragma once
// The program's sound player: it opens the sound module (kelvo_sound.so,
// beside the program or in the install's lib/kelvo/modules) at the first
// sound, so a start-up pays nothing for the audio libraries. A module that
// is missing or cannot be loaded means silence, reported nowhere.

#include <QLibrary>

#include <memory>
#include <string>

#include "chat/SoundPlayer.h"

namespace kelvo {

class LazySoundPlayer : public SoundPlayer {
public:
    // folder: where the program is (QCoreApplication::applicationDirPath).
    explicit LazySoundPlayer(std::string programFolder);
    ~LazySoundPlayer() override;

    void Play(const std::string& path) override;
    // Whether the module was found and made a player (after the first Play).
    bool Loaded() const { return player_ != nullptr; }

    static constexpr const char* kModuleName = "kelvo_sound.so";

private:
    bool Load();

    std::string folder_;
    bool tried_ = false;
    QLibrary module_;
    std::unique_ptr<SoundPlayer> player_;
};

} // namespace kelvo
