#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class IniFileOnDisk : public ::testing::Test {
protected:
    int EntriesInFolder() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.Path())) ++n;
        return n;
    }
    TempFolder folder;
};

TEST_F(IniFileOnDisk, first_write_creates_the_file_with_crlf_lines) {
    IniFile ini(folder.File("chat.ini"));
    EXPECT_EQ(ini.State(), FileRead::Missing);
    ASSERT_TRUE(ini.WriteString("Main", "FormH", "576"));
    ASSERT_TRUE(ini.WriteString("Main", "FormW", "655"));
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nFormH=576\r\nFormW=655\r\n");
    EXPECT_EQ(EntriesInFolder(), 1) << "no temporary file stays behind";
    EXPECT_EQ(IniFile(folder.File("chat.ini")).Document().ReadString("main", "formw", ""), "655");
}

TEST_F(IniFileOnDisk, erase_or_delete_of_what_is_absent_writes_nothing) {
    IniFile ini(folder.File("chat.ini"));
    EXPECT_TRUE(ini.EraseSection("Topics"));
    EXPECT_TRUE(ini.DeleteKey("Main", "x"));
    EXPECT_FALSE(fs::exists(folder.File("chat.ini")));
}

// Settings hold what the user typed: the file is its owner's alone from
// its first byte, and stays so; a mode stricter than that is kept.
TEST_F(IniFileOnDisk, the_file_is_created_and_saved_readable_by_its_owner_only) {
    struct Case {
        const char* name;
        int before;  // -1: no file yet
        mode_t after;
    };
    const Case cases[] = {
        {"new", -1, 0600},
        {"owner_only", 0600, 0600},
        {"readable_by_all", 0644, 0600},
        {"writable_by_the_group", 0664, 0600},
        {"owner_may_run_it", 0700, 0700},
    };
    ::umask(022);
    for (const Case& c : cases) {
        TempFolder local;
        const std::string path = local.File("chat.ini");
        if (c.before >= 0) {
            local.Write("chat.ini", "[Main]\r\nx=1\r\n");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        for (const char* value : {"2", "3"}) {  // a second save keeps it so
            ASSERT_TRUE(IniFile(path).WriteString("Main", "x", value)) << c.name;
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.after) << c.name << " after writing " << value;
        }
    }
}

TEST_F(IniFileOnDisk, a_file_that_cannot_be_read_is_never_overwritten) {
    fs::create_directory(folder.File("chat.ini"));  // even root cannot read a folder as a file
    IniFile ini(folder.File("chat.ini"));
    EXPECT_EQ(ini.State(), FileRead::Unreadable);
    EXPECT_FALSE(ini.WriteString("Main", "x", "1"));
    EXPECT_FALSE(ini.EraseSection("Main"));
    EXPECT_FALSE(ini.Change([](IniDocument& doc) { doc.WriteString("Main", "x", "1"); }));
    EXPECT_TRUE(fs::is_directory(folder.File("chat.ini")));
}

TEST_F(IniFileOnDisk, a_file_too_big_to_be_settings_is_left_unread_and_never_overwritten) {
    std::string huge = "[Main]\nx=1\n";
    huge.resize(IniFile::kMaxBytes + 1, 'a');
    folder.Write("chat.ini", huge);
    IniFile ini(folder.File("chat.ini"));
    EXPECT_EQ(ini.State(), FileRead::Unreadable);
    EXPECT_FALSE(ini.Document().SectionExists("Main"));
    EXPECT_FALSE(ini.WriteString("Main", "x", "2"));
    EXPECT_EQ(fs::file_size(folder.File("chat.ini")), IniFile::kMaxBytes + 1);

    huge.resize(IniFile::kMaxBytes);  // at the bound it still loads
    folder.Write("chat.ini", huge);
    EXPECT_EQ(IniFile(folder.File("chat.ini")).State(), FileRead::Loaded);
}

TEST_F(IniFileOnDisk, group_of_changes_is_one_write_and_kept_only_when_written) {
    folder.Write("chat.ini", "[Main]\nx=1\n");
    IniFile ini(folder.File("chat.ini"));
    ASSERT_TRUE(ini.Change([](IniDocument& doc) {
        doc.WriteString("Main", "x", "2");
        doc.EraseSection("HISTORY");
        doc.WriteString("HISTORY", "z0", "hi");
    }));
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nx=2\r\n[HISTORY]\r\nz0=hi\r\n");

    IniFile gone(folder.File("no-such-folder/chat.ini"));
    EXPECT_FALSE(gone.Change([](IniDocument& doc) { doc.WriteString("Main", "x", "3"); }));
    EXPECT_FALSE(gone.Document().ValueExists("Main", "x"));
}

// Runs `write` in a child process as a user who owns nothing here (nobody,
// when the tests run as root); its result comes back as the exit code.
bool WrittenAsAnotherUser(const std::function<bool()>& write) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct RightsCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool written;
};

// Who may write the file decides, not who may write its folder.
TEST_F(IniFileOnDisk, the_rights_on_the_file_decide_whether_it_is_written) {
    if (::geteuid() != 0) GTEST_SKIP() << "files owned by another user need root to set up";
    {
        // A root folder only root may enter (a chroot made with mktemp -d)
        // keeps the other user out of every folder below it.
        TempFolder probe;
        ::chmod(probe.Path().c_str(), 0755);
        if (!WrittenAsAnotherUser([&] { return ::access(probe.Path().c_str(), X_OK) == 0; }))
            GTEST_SKIP() << "another user cannot reach " << probe.Path() << " (a folder above it is private)";
    }
    const RightsCase cases[] = {
        // A rename in a writable folder would replace a file its user may not write.
        {"file_not_writable_folder_writable", 0777, 0644, false},
        // The folder takes no temporary file: the file is written in place.
        {"file_writable_folder_not_writable", 0755, 0666, true},
        // Both writable, but a replacement made by this user would not be
        // the owner's any more: written in place too.
        {"both_writable", 0777, 0666, true},
        {"neither_writable", 0755, 0644, false},
    };
    for (const RightsCase& c : cases) {
        TempFolder local;
        const std::string path = local.File("chat.ini");
        local.Write("chat.ini", "[Main]\r\nx=1\r\n");  // owned by root
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(local.Path().c_str(), c.folderMode), 0);
        const bool written = WrittenAsAnotherUser([&] { return IniFile(path).WriteString("Main", "x", "2"); });
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(local.Read("chat.ini"), c.written ? "[Main]\r\nx=2\r\n" : "[Main]\r\nx=1\r\n") << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << c.name << ": the file keeps its owner";
        EXPECT_EQ(st.st_mode & 0777, c.fileMode) << c.name;
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(local.Path())) ++entries;
        EXPECT_EQ(entries, 1) << c.name << ": no temporary file stays behind";
    }
}

TEST_F(IniFileOnDisk, a_read_only_file_is_not_written_even_by_root) {
    folder.Write("chat.ini", "[Main]\r\nx=1\r\n");
    ::chmod(folder.File("chat.ini").c_str(), 0444);
    IniFile ini(folder.File("chat.ini"));
    EXPECT_FALSE(ini.WriteString("Main", "x", "2"));
    EXPECT_FALSE(ini.Change([](IniDocument& doc) { doc.WriteString("Main", "y", "3"); }));
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nx=1\r\n");
    EXPECT_EQ(ini.Document().ReadString("Main", "x", ""), "1");
    EXPECT_EQ(EntriesInFolder(), 1);
}

TEST_F(IniFileOnDisk, a_replacement_keeps_the_owner_of_the_file) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    folder.Write("chat.ini", "[Main]\r\nx=1\r\n");
    ASSERT_EQ(::chown(folder.File("chat.ini").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(IniFile(folder.File("chat.ini")).WriteString("Main", "x", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.File("chat.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nx=2\r\n");
}

// A chat.ini that is a symbolic link (to a file kept elsewhere) stays a link,
// and the file it names gets the settings.
TEST_F(IniFileOnDisk, a_symbolic_link_is_written_through_to_its_target) {
    struct LinkCase { const char* name; std::string link; bool targetExists; };
    fs::create_directory(folder.File("kept"));
    const LinkCase cases[] = {
        {"absolute", folder.File("kept/real.ini"), true},
        {"relative", "kept/real.ini", true},
        {"chain", "second-link", true},
        {"dangling", "kept/real.ini", false},
    };
    for (const LinkCase& c : cases) {
        fs::remove(folder.File("chat.ini"));
        fs::remove(folder.File("second-link"));
        fs::remove(folder.File("kept/real.ini"));
        if (c.targetExists) folder.Write("kept/real.ini", "[Main]\r\nx=1\r\n");
        fs::create_symlink("kept/real.ini", folder.File("second-link"));
        fs::create_symlink(c.link, folder.File("chat.ini"));
        IniFile ini(folder.File("chat.ini"));
        ASSERT_TRUE(ini.WriteString("Main", "x", "2")) << c.name;
        EXPECT_TRUE(fs::is_symlink(folder.File("chat.ini"))) << c.name;
        EXPECT_EQ(folder.Read("kept/real.ini"), "[Main]\r\nx=2\r\n") << c.name;
        EXPECT_EQ(EntriesInFolder(), 3) << c.name << ": the link, the chain's link and the folder";
        int kept = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.File("kept"))) ++kept;
        EXPECT_EQ(kept, 1) << c.name << ": no temporary file stays behind";
    }
    fs::remove(folder.File("chat.ini"));
    fs::create_symlink("chat.ini", folder.File("chat.ini"));  // a loop
    EXPECT_FALSE(IniFile(folder.File("chat.ini")).WriteString("Main", "x", "3"));
}

} // namespace
} // namespace kelvo
