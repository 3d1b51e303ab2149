/*
 * Checks where the program keeps its data: beside itself, or in a per-user folder filled from the
 * installed files. The first tests cover the folder names alone. The fixture then lays out an
 * installed copy in a temporary folder, and its tests call ChooseProgramFolder with a program
 * folder, whether that is writable, and a user folder, then look at what was returned and what was
 * copied.
 */
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// A relative XDG_DATA_HOME is passed over in favour of the home folder, and with neither usable
// the result is empty.
TEST(ProgramFolder, user_folder_follows_xdg_data_home_then_home) {
    EXPECT_EQ(UserDataFolder("/data", "/home/u"), "/data/kelvo");
    EXPECT_EQ(UserDataFolder(nullptr, "/home/u"), "/home/u/.local/share/kelvo");
    EXPECT_EQ(UserDataFolder("relative", "/home/u"), "/home/u/.local/share/kelvo");
    EXPECT_EQ(UserDataFolder("", nullptr), "");
}

TEST(ProgramFolder, executable_folder_is_the_tests_own) {
    EXPECT_EQ(fs::path(ExecutableFolder()), fs::read_symlink("/proc/self/exe").parent_path());
}

// Each test gets a fresh tree: the program in usr/bin, its data in usr/share/kelvo. The data
// includes a read-only file, an executable and a subfolder, because seeding treats these
// differently from plain files.
class ProgramFolderChoice : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.File("usr/bin"));
        fs::create_directories(folder.File("usr/share/kelvo/sounds"));
        folder.Write("usr/bin/kelvo", "program");
        ::chmod(folder.File("usr/bin/kelvo").c_str(), 0755);
        folder.Write("usr/share/kelvo/chat.ini", "[Main]\r\n");
        ::chmod(folder.File("usr/share/kelvo/chat.ini").c_str(), 0444);  // as a package may install it
        folder.Write("usr/share/kelvo/russian.lng", "lng");
        folder.Write("usr/share/kelvo/update", "program");
        ::chmod(folder.File("usr/share/kelvo/update").c_str(), 0755);
        folder.Write("usr/share/kelvo/sounds/message.wav", "wav");
    }
    TempFolder folder;
};

TEST_F(ProgramFolderChoice, writable_copy_keeps_everything_beside_the_program) {
    fs::create_directories(folder.File("portable"));
    folder.Write("portable/chat.ini", "[Main]\r\n");
    EXPECT_EQ(ChooseProgramFolder(folder.File("portable"), true, folder.File("user")), folder.File("portable"));
    // The user folder must not even be created when the portable one is chosen.
    EXPECT_FALSE(fs::exists(folder.File("user")));
}

TEST_F(ProgramFolderChoice, installed_copy_uses_user_folder_seeded_without_overwriting) {
    EXPECT_EQ(InstallDataFolder(folder.File("usr/bin")), folder.File("usr/share/kelvo"));
    fs::create_directories(folder.File("user"));
    // This chat.ini differs from the installed one, so an overwrite would show. The files missing
    // beside it must still be filled in.
    folder.Write("user/chat.ini", "[Main]\r\nMyName=me\r\n");

    EXPECT_EQ(ChooseProgramFolder(folder.File("usr/bin"), false, folder.File("user")), folder.File("user"));
    EXPECT_EQ(folder.Read("user/chat.ini"), "[Main]\r\nMyName=me\r\n");
    EXPECT_EQ(folder.Read("user/russian.lng"), "lng");
    EXPECT_EQ(folder.Read("user/sounds/message.wav"), "wav");
    EXPECT_FALSE(fs::exists(folder.File("user/update"))) << "programs are not data";
}

TEST_F(ProgramFolderChoice, install_bin_folder_uses_user_folder_even_when_writable) {
    // root, or an install under the user's own prefix: the data files are in
    // share/kelvo, and chat.ini must not land in the bin folder.
    EXPECT_EQ(ChooseProgramFolder(folder.File("usr/bin"), true, folder.File("user")), folder.File("user"));
    EXPECT_EQ(folder.Read("user/russian.lng"), "lng");
    EXPECT_FALSE(fs::exists(folder.File("usr/bin/chat.ini")));
}

TEST_F(ProgramFolderChoice, the_seeded_copy_of_a_read_only_file_is_the_users_to_change) {
    ASSERT_EQ(ChooseProgramFolder(folder.File("usr/bin"), false, folder.File("user")), folder.File("user"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.File("user/chat.ini").c_str(), &st), 0);
    // The installed file is 0444. A copy that kept this mode would leave the user unable to save
    // settings, so the owner's write bit has to be added, giving 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Only a bin folder maps to a neighbouring share/kelvo; here opt/kelvo is its own data folder, and
// english.lng is copied from it.
TEST_F(ProgramFolderChoice, data_beside_a_program_outside_bin_seeds_from_there) {
    fs::create_directories(folder.File("opt/kelvo"));
    folder.Write("opt/kelvo/english.lng", "en");
    EXPECT_EQ(InstallDataFolder(folder.File("opt/kelvo")), folder.File("opt/kelvo"));
    EXPECT_EQ(ChooseProgramFolder(folder.File("opt/kelvo"), false, folder.File("u2")), folder.File("u2"));
    EXPECT_EQ(folder.Read("u2/english.lng"), "en");
}

} // namespace
} // namespace kelvo
