/*
 * Writes a small language file to a temporary folder and checks what the catalogue makes of it: a
 * key is looked up in [Project_Messages], its "/n" marks become line breaks and its placeholders
 * take the arguments. A missing key or file gives the text "ERROR". The same file also feeds the
 * window captions, which are read from the window sections, so messages and captions must not
 * answer for each other.
 */
#include "chat/MessageCatalogue.h"

#include <gtest/gtest.h>

#include "chat/LanguageFile.h"
#include "chat/WindowCaptions.h"
#include "platform/temp_folder.h"

namespace kelvo {
namespace {

const char kLanguage[] =
    "; notes for translators\r\n"
    "[Project_Messages]\r\n"
    "; Bell=not this one\r\n"
    "Bell=[%s] %s rings (%d)\r\n"
    "ConsoleHelp=/n/help - help/N/info - who\r\n"
    "WinState4=busy\r\n"
    "Broken=%s got %d%\r\n"
    "[TForm1]\r\n"
    "N20=About the user.\r\n"
    "UpdateKelvo1=Update Kelvo\r\n";

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { folder.Write("test.lng", kLanguage); }
    TempFolder folder;
};

TEST_F(Catalogue, looks_texts_up_by_key_and_formats_them) {
    MessageCatalogue mis = MessageCatalogue::Load(folder.Path(), "test.lng");
    EXPECT_EQ(mis.Format("bell", {"12:00:00", "bob", 3}), "[12:00:00] bob rings (3)");
    EXPECT_EQ(mis.Text("ConsoleHelp"), "\r\n/help - help\r\n/info - who");
    // One argument for two placeholders: "%s" takes it, while "%d" and the trailing "%" stay as
    // written.
    EXPECT_EQ(mis.Format("Broken", {"x"}), "x got %d%");
}

// The words passed to Text are kept where they stand whole. In "/n/netstat" the first "/n" is a
// break and the second begins the kept "/netstat"; in "/netstats" the word goes on, so "/n" breaks
// the line and "etstats" is left.
TEST(CatalogueKeptWords, a_line_break_never_eats_the_start_of_a_named_command) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"/n/help - help/n/netstat - interfaces", "\r\n/help - help\r\n/netstat - interfaces"},
        {"/N/NETSTAT/n/netstat", "\r\n/NETSTAT\r\n/netstat"},
        {"see /netstat.", "see /netstat."},
        {"//netstat", "//netstat"},
        // Not the whole word: the break stays a break.
        {"/netstats", "\r\netstats"},
        {"/n/netstat2", "\r\n\r\netstat2"},
        {"a/nb/n", "a\r\nb\r\n"},
        {"/netsta", "\r\netsta"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageCatalogue mis(IniDocument::Parse(std::string("[Project_Messages]\r\nHelp=") + c.text + "\r\n"));
        EXPECT_EQ(mis.Text("Help", {"/help", "/netstat"}), c.shown);
    }
    EXPECT_EQ(MessageCatalogue().Text("Help", {"/netstat"}), "ERROR");
}

TEST_F(Catalogue, missing_key_or_file_reads_error) {
    EXPECT_EQ(MessageCatalogue::Load(folder.Path(), "test.lng").Text("NewUser"), "ERROR");
    EXPECT_EQ(MessageCatalogue::Load(folder.Path(), "none.lng").Format("About", {"pc", "bob"}), "ERROR");
    EXPECT_EQ(MessageCatalogue().Text("Bell"), "ERROR");
    // Captions live in other sections and are not messages.
    EXPECT_EQ(MessageCatalogue::Load(folder.Path(), "test.lng").Text("N20"), "ERROR");
}

TEST_F(Catalogue, status_names_are_read_by_their_status_code) {
    MessageCatalogue mis = MessageCatalogue::Load(folder.Path(), "test.lng");
    // DoNotDisturb has the code 4 and so reads WinState4; the file has no name for Active.
    EXPECT_EQ(mis.StatusName(PeerStatus::DoNotDisturb), "busy");
    EXPECT_EQ(mis.StatusName(PeerStatus::Active), "ERROR");
}

TEST_F(Catalogue, language_setting_names_a_file_in_the_folder_only) {
    EXPECT_EQ(LanguageFileName("english.lng"), "english.lng");
    EXPECT_EQ(LanguageFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(LanguageFileName("C:\\Kelvo\\russian.lng"), "russian.lng");
    EXPECT_EQ(LanguageFileName(".."), "");
    // This file lies one level above "sub", so its text would show up if the ".." in the setting
    // were followed.
    folder.Write("passwd", "[Project_Messages]\r\nBell=leaked\r\n");
    EXPECT_EQ(MessageCatalogue::Load(folder.Path() + "/sub", "../passwd").Text("Bell"), "ERROR");
}

TEST_F(Catalogue, language_files_are_listed_by_name) {
    folder.Write("english.lng", "");
    folder.Write("notes.txt", "");
    EXPECT_EQ(ListLanguageFiles(folder.Path()), (std::vector<std::string>{"english.lng", "test.lng"}));
}

TEST_F(Catalogue, window_captions_come_from_the_window_section) {
    WindowCaptions lns(LoadLanguageFile(folder.Path(), "test.lng"));
    EXPECT_EQ(lns.Captions("TForm1"),
              (std::vector<IniKeyValue>{{"N20", "About the user."}, {"UpdateKelvo1", "Update Kelvo"}}));
    // Section and key are found although their letter case differs from the file's.
    EXPECT_EQ(lns.Caption("tform1", "n20", "fallback"), "About the user.");
    EXPECT_EQ(lns.Caption("TForm1", "N21", "fallback"), "fallback");
    EXPECT_TRUE(lns.Captions("Project_Messages").empty());
}

} // namespace
} // namespace kelvo
