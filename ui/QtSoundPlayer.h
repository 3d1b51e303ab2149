#pragma once
// Wave files played with Qt Multimedia, in the background; a new sound
// replaces one still playing. The audio system is only touched at the first
// sound, so a start-up without sounds costs nothing. Without an audio
// output everything stays silent and nothing is reported.

#include <memory>
#include <string>

#include "chat/SoundPlayer.h"

class QSoundEffect;

namespace kelvo {

class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    void Play(const std::string& path) override;

private:
    enum class Output { Unknown, Present, Missing };
    Output output_ = Output::Unknown;
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace kelvo
