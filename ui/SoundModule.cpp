// The sound output as a module of its own: Qt Multimedia pulls in the
// audio server's client and a few dozen codec libraries, which the window
// loads only when the first sound plays (ui/LazySoundPlayer).
#include "ui/QtSoundPlayer.h"

extern "C" __attribute__((visibility("default"))) kelvo::SoundPlayer* KelvoCreateSoundPlayer() {
    return new kelvo::QtSoundPlayer();
}
