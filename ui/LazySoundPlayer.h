#pragma once
// The program's sound player: it opens the sound module (kelvo_sound.so,
// beside the program or in the install's lib/kelvo/modules) at the first sound, so
// a start-up pays nothing for the audio libraries. A module that is missing
// or cannot be loaded means silence, reported nowhere. Without a sound
// server the module waits: the audio libraries look for the server once,
// when they load, so they load at the first sound that finds one.

#include <QLibrary>

#include <functional>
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

    // Whether a sound server answers (replaceable for tests): a socket of
    // the PulseAudio protocol, where PULSE_SERVER or the user's runtime
    // folder says, that takes a connection. A server given otherwise (on
    // another host) counts as answering.
    std::function<bool()> ServerAnswers;
    static bool PulseServerAnswers();

private:
    bool Load();

    std::string folder_;
    bool tried_ = false;
    QLibrary module_;
    std::unique_ptr<SoundPlayer> player_;
};

} // namespace kelvo
