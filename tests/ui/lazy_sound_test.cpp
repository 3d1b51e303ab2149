#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_folder.h"
#include "ui/LazySoundPlayer.h"

namespace kelvo {
namespace {

// The audio libraries are opened only at the first sound, and only from the
// program's own folder or, installed, from ../lib/kelvo/modules beside it; without
// the module every sound is silence.
TEST(LazySoundPlayer, opens_the_module_at_the_first_sound_and_is_silent_without_it) {
    struct Case {
        const char* moduleFolder;  // under the temporary folder; nullptr: none
        const char* programFolder;
        bool loads;
    };
    const Case cases[] = {
        {nullptr, "bin", false},
        {"bin", "bin", true},          // as built
        {"lib/kelvo/modules", "bin", true},  // as installed
        {"lib/kelvo", "bin", false},
        {"lib", "bin", false},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moduleFolder ? c.moduleFolder : "no module");
        TempFolder folder;
        fs::create_directories(folder.File(c.programFolder));
        if (c.moduleFolder) {
            fs::create_directories(folder.File(c.moduleFolder));
            fs::copy_file(std::string(KELVO_PROGRAM_FOLDER) + "/" + LazySoundPlayer::kModuleName,
                          folder.File(c.moduleFolder) + "/" + LazySoundPlayer::kModuleName);
        }
        LazySoundPlayer player(folder.File(c.programFolder));
        EXPECT_FALSE(player.Loaded());
        player.Play("/nonexistent.wav");  // a file that is not there plays nothing
        EXPECT_EQ(player.Loaded(), c.loads);
    }
}

} // namespace
} // namespace kelvo
