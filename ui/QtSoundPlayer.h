#pragma once
// Wave files played with Qt Multimedia, in the background; a new sound
// replaces one still playing, and a sound left alone is heard to its end.
// The audio system is only touched at the first sound, so a start-up
// without sounds costs nothing. Without an audio output everything stays
// silent and nothing is reported; the output is looked for again at a
// later sound, a few seconds on, so a sound server that starts after the
// program is found.

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>
#include <string>

#include "chat/SoundPlayer.h"

class QAudioSink;
class QIODevice;

namespace kelvo {

class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    void Play(const std::string& path) override;

    // How long a missing output is believed missing before a sound looks
    // for it again.
    static constexpr int kLookAgainMs = 3000;

private:
    bool OutputPresent();
    // Writes what the output takes of the sound; false once all is written.
    bool Feed();
    void Forget();

    enum class Output { Unknown, Present, Missing };
    Output output_ = Output::Unknown;
    QElapsedTimer sinceLook_;
    // The sound playing, or the last one played: its samples followed by
    // silence (so the end is heard even where the output drops what is
    // still queued when it closes), and how much of it is written.
    QByteArray sound_;
    qsizetype written_ = 0;
    // One stream per sound, written to as it takes data; closed when a new
    // sound replaces it or when the sound has played.
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* stream_ = nullptr;
};

} // namespace kelvo
