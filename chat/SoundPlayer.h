#pragma once
// Plays a wave file in the background; a new sound replaces one still
// playing. No audio device, or a file that cannot be played: silence, and
// nothing reported.

#include <string>

namespace kelvo {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // path: a file name in the local file system's encoding (UTF-8).
    virtual void Play(const std::string& path) = 0;
};

} // namespace kelvo
