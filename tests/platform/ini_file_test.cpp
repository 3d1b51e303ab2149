#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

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

TEST_F(IniFileOnDisk, replacement_keeps_the_file_mode) {
    folder.Write("chat.ini", "[Main]\nx=1\n");
    ::chmod(folder.File("chat.ini").c_str(), 0600);
    IniFile ini(folder.File("chat.ini"));
    ASSERT_TRUE(ini.WriteString("Main", "x", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.File("chat.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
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

} // namespace
} // namespace kelvo
