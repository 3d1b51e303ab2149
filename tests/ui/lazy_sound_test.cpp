#include <gtest/gtest.h>

#include "platform/temp_folder.h"
#include "ui/LazySoundPlayer.h"

namespace kelvo {
namespace {

// The audio libraries are opened only at the first sound, and only from the
// program's own folder; without the module every sound is silence.
TEST(LazySoundPlayer, opens_the_module_at_the_first_sound_and_is_silent_without_it) {
    TempFolder empty;
    LazySoundPlayer missing(empty.Path());
    missing.Play("/nonexistent.wav");
    EXPECT_FALSE(missing.Loaded());

    LazySoundPlayer beside(KELVO_PROGRAM_FOLDER);
    EXPECT_FALSE(beside.Loaded());
    beside.Play("/nonexistent.wav"); // a file that is not there plays nothing
    EXPECT_TRUE(beside.Loaded());
}

} // namespace
} // namespace kelvo
