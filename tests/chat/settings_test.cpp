/*
 * Checks how ReadSettings turns a chat.ini into ChatSettings: the defaults for absent keys, the
 * formats of present ones and the fallback for values that do not parse. Most tests parse a small
 * document in memory and pass it on with the inputs of the fixture, whose catalogue supplies the
 * default texts. The language tests also change the locale variables of the process, so they save
 * them before each case and put them back afterwards.
 */
#include "chat/Settings.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "chat/LanguageFile.h"
#include "platform/IniFile.h"
#include "settings_fixture.h"

namespace kelvo {
namespace {

using Items = std::vector<std::string>;

TEST(Settings, empty_file_gives_every_default) {
    MessageCatalogue mis = TestCatalogue();
    ChatSettings s = ReadSettings(IniDocument(), TestInputs(mis));
    EXPECT_FALSE(s.StartHidden);
    EXPECT_FALSE(s.AutoStart);  // the session starts nothing it was not asked to
    EXPECT_EQ(s.Language, "russian.lng");
    EXPECT_TRUE(s.ShowBalloonIfNotFocused);
    EXPECT_EQ((std::vector<int>{s.WindowHeight, s.WindowWidth, s.WindowLeft, s.WindowTop}),
              (std::vector<int>{576, 655, 233, 107}));
    EXPECT_FALSE(s.MultiMessagesDisabled);
    EXPECT_TRUE(s.ConversationPerPerson);
    EXPECT_EQ(s.MyNicks, Items{"bob"});
    EXPECT_EQ(s.MyName, "bob");
    EXPECT_EQ(s.Channels, (Items{"Main", "Cs", "Quake", "StarCraft"}));
    EXPECT_EQ(s.MultiLineH, 50);
    EXPECT_EQ(s.SingleLineH, 25);
    EXPECT_EQ(s.MaxChatLines, 5000);
    EXPECT_FALSE(s.ChannelNickLinks);
    EXPECT_FALSE(s.MessageNickLinks);
    EXPECT_EQ(s.MyColor, 0u);
    EXPECT_EQ(s.CustomColors, (Items{"ColorA=FF0000", "ColorB=00FF00", "ColorC=0000FF"}));
    EXPECT_EQ(s.MyIP, "");
    EXPECT_EQ(s.Broadcast, "255.255.255.255");
    EXPECT_TRUE(s.Neighbours.empty());
    // The catalogue text is a template: its two %s take the computer name and then the user name,
    // and its /n becomes CR LF.
    EXPECT_EQ(s.About, "Computer: PC1\r\nUser: bob");
    EXPECT_EQ(s.MyStateDescr, " ");
    EXPECT_EQ(s.MyState, PeerStatus::Active);
    EXPECT_EQ(s.Smileys, DefaultSmileys());
    EXPECT_TRUE(s.Sounds.empty() && s.Bells.empty() && s.StatusRules.empty() && s.SentTexts.empty());
    // One topic for each of the four default channels; the console tab gets none.
    ASSERT_EQ(s.Topics.size(), 4u);
    for (const TopicSetting& t : s.Topics) {
        EXPECT_EQ(t.TopicText, "Welcome!");
        // The default time lies 999999999 seconds before the start, here 1700000000 - 999999999 =
        // 700000001.
        EXPECT_EQ(t.TopicTime, kNow - 999999999u);
        EXPECT_EQ(t.SetterAddress + t.SetterNick, "");
    }
    EXPECT_EQ(ReadState4(IniDocument(), mis), "Busy");
    EXPECT_EQ(ReadState5(IniDocument(), mis), "Away");
}

// A chat.ini that is not text (a damaged copy, a binary file put in its
// place) reads as an empty one: the smileys come from the shipped table.
TEST(Settings, a_file_that_lost_its_smiley_table_gets_the_shipped_one) {
    MessageCatalogue mis = TestCatalogue();
    // The length is given because the zero bytes would otherwise end the string early. The literal
    // is split after \x7f because the E that follows is itself a hex digit and would be read as
    // part of the escape.
    const std::string binary("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe[smiles\0=\x01\r\n\x80\x81", 24);
    EXPECT_EQ(ReadSettings(IniDocument::Parse(binary), TestInputs(mis)).Smileys, DefaultSmileys());

    IniFile shipped(KELVO_DATA_DIR "/chat.ini");
    ASSERT_EQ(shipped.State(), FileRead::Loaded);
    // Keeps the built-in table and the shipped chat.ini in step: a change to one without the other
    // fails here.
    EXPECT_EQ(DefaultSmileys(), shipped.Document().SectionValues("smiles"));
}

TEST(Settings, without_a_language_file_catalogue_defaults_read_error) {
    // TestInputs is not used because it sets a catalogue; here the pointer stays unset, and the
    // texts that would come from it read ERROR.
    SettingsInputs in;
    in.LocalUserName = "bob";
    ChatSettings s = ReadSettings(IniDocument(), in);
    EXPECT_EQ(s.About, "ERROR");
    EXPECT_EQ(s.Topics.at(0).TopicText, "ERROR");
}

TEST(Settings, values_are_read_in_their_formats) {
    IniDocument ini = IniDocument::Parse(
        "[Main]\r\n"
        "startHIDDEN=1\r\nAutoStart=0\r\nLanguage=english.lng\r\nFormH=$200\r\nFormW=0x100\r\nFormL=left\r\n"
        "MyNiks=\"John Smith\",bob\r\nMyName=John Smith\r\nChanels=#,Main,\"Two Words\"\r\n"
        "MyColor=ff8000\r\nAbout=line one/Nline two\r\nMyState=45\r\nMyStateDescr=lunch\r\n"
        "state4=meeting\r\nCustomColors=\"\"\r\n"  // the quotes go on reading
        "ConversationPerPerson=0\r\n"
        "[Topics]\r\nMain=Hello\r\nMain_time=1600000000\r\nMain_ip=10.0.0.5\r\nMain_uname=Bob\r\n"
        "[HISTORY]\r\nz0=newest/nsecond line\r\nz1=older\r\n"
        "[smiles]\r\n:)=0\r\n;)=1\r\n_:-P=2\r\n"
        "[SOUNDS1]\r\nmute=1\r\n");
    MessageCatalogue mis = TestCatalogue();
    ChatSettings s = ReadSettings(ini, TestInputs(mis));
    EXPECT_TRUE(s.StartHidden);
    EXPECT_FALSE(s.AutoStart);
    EXPECT_EQ(s.Language, "english.lng");
    // $200 and 0x100 are both read as hexadecimal, giving 512 and 256, while the word left is no
    // number and keeps the default 233.
    EXPECT_EQ(s.WindowHeight, 512);
    EXPECT_EQ(s.WindowWidth, 256);
    EXPECT_EQ(s.WindowLeft, 233);
    // The quotes hold a name with a space together; the comma outside them separates the items.
    EXPECT_EQ(s.MyNicks, (Items{"John Smith", "bob"}));
    EXPECT_EQ(s.MyName, "John Smith");
    EXPECT_EQ(s.Channels, (Items{"#", "Main", "Two Words"}));
    EXPECT_EQ(s.MyColor, 0xFF8000u);
    EXPECT_EQ(s.About, "line one\r\nline two");
    EXPECT_EQ(s.MyState, PeerStatus::DoNotDisturb);
    EXPECT_EQ(s.MyStateDescr, "lunch");
    EXPECT_TRUE(s.CustomColors.empty());
    EXPECT_FALSE(s.ConversationPerPerson);
    EXPECT_EQ(ReadState4(ini, mis), "meeting");
    EXPECT_EQ(s.SentTexts, (Items{"newest\r\nsecond line", "older"}));
    EXPECT_EQ(s.Smileys, (std::vector<IniKeyValue>{{":)", "0"}, {";)", "1"}, {"_:-P", "2"}}));
    EXPECT_EQ(ReadSoundSet(ini, "SOUNDS1"), (std::vector<IniKeyValue>{{"mute", "1"}}));
    // Topics for every tab after the console: "#" is already first here.
    ASSERT_EQ(s.Topics.size(), 2u);
    EXPECT_EQ(s.Topics[0].Channel, "Main");
    EXPECT_EQ(s.Topics[0].TopicText, "Hello");
    EXPECT_EQ(s.Topics[0].TopicTime, 1600000000u);
    EXPECT_EQ(s.Topics[0].SetterAddress, "10.0.0.5");
    EXPECT_EQ(s.Topics[0].SetterNick, "Bob");
    EXPECT_EQ(s.Topics[1].Channel, "Two Words");
    EXPECT_EQ(s.Topics[1].TopicText, "Welcome!");
}

TEST(Settings, odd_values_fall_back_safely) {
    IniDocument ini = IniDocument::Parse(
        "[Main]\r\nMyState=\r\nMyColor=blue\r\nChanels=\r\nLanguage=../../etc/passwd\r\n"
        "[HISTORY]\r\nz0=a\r\nother=b\r\n");
    MessageCatalogue mis = TestCatalogue();
    ChatSettings s = ReadSettings(ini, TestInputs(mis));
    EXPECT_EQ(s.MyState, PeerStatus::Active);
    EXPECT_EQ(s.MyColor, 0u);
    // A key that is present but empty means no channels; the four default ones appear only when
    // the key is absent, as in the first test.
    EXPECT_TRUE(s.Channels.empty());
    EXPECT_TRUE(s.Topics.empty());
    // Only the last component of the path is kept as the file name.
    EXPECT_EQ(s.Language, "passwd");
    // The count of lines decides how many "z" keys are read.
    EXPECT_EQ(s.SentTexts, (Items{"a", ""}));
    // A state that is no status reads as active.
    for (const char* state : {"9", "x", "0"}) {
        const std::string text = std::string("[Main]\r\nMyState=") + state + "\r\n";
        EXPECT_EQ(ReadSettings(IniDocument::Parse(text), TestInputs(mis)).MyState, PeerStatus::Active) << state;
    }
}

TEST(Settings, the_bound_of_chat_lines_is_read_and_a_negative_one_keeps_the_default) {
    MessageCatalogue mis = TestCatalogue();
    // Zero is accepted as a bound; a negative number and a word both give the default of 5000.
    const std::pair<const char*, int> cases[] = {{"200", 200}, {"0", 0}, {"-5", 5000}, {"lots", 5000}};
    for (const auto& [value, expected] : cases) {
        const std::string text = std::string("[Main]\r\nMaxChatLines=") + value + "\r\n";
        EXPECT_EQ(ReadSettings(IniDocument::Parse(text), TestInputs(mis)).MaxChatLines, expected) << value;
    }
}

TEST(Settings, channel_tabs_get_the_console_first_once) {
    EXPECT_EQ(ChannelTabCaptions({}), Items{"#"});
    EXPECT_EQ(ChannelTabCaptions({"Main", "Cs"}), (Items{"#", "Main", "Cs"}));
    EXPECT_EQ(ChannelTabCaptions({"#", "Main"}), (Items{"#", "Main"}));
    // Only the first place is looked at, so a console entry further back stays and a new one is
    // still put in front.
    EXPECT_EQ(ChannelTabCaptions({"Main", "#"}), (Items{"#", "Main", "#"}));
}

// The language of a chat.ini without a choice comes from the desktop's
// locale, as the process's environment gives it; a chosen one stays.
struct LanguageCase {
    const char* name;
    const char* lcAll;       // nullptr: not set
    const char* lcMessages;
    const char* lang;
    const char* chatIni;     // the Main section's lines
    const char* expected;
};

// The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES, LANG.
// Its language part must be exactly ru: ru_UA.KOI8-U@euro counts as Russian, but rue_SK does not.
// Any other language, or none, gives english.lng.
const LanguageCase kLanguageCases[] = {
    {"english_desktop", nullptr, nullptr, "en_US.UTF-8", "", "english.lng"},
    {"russian_desktop", nullptr, nullptr, "ru_RU.UTF-8", "", "russian.lng"},
    {"bare_ru", nullptr, nullptr, "ru", "", "russian.lng"},
    {"russian_with_code_set_and_modifier", nullptr, nullptr, "ru_UA.KOI8-U@euro", "", "russian.lng"},
    {"lc_all_comes_first", "en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", "", "english.lng"},
    {"lc_messages_before_lang", nullptr, "ru_RU.UTF-8", "en_US.UTF-8", "", "russian.lng"},
    {"an_empty_value_is_passed_over", "", "", "ru_RU.UTF-8", "", "russian.lng"},
    {"c_locale", nullptr, nullptr, "C.UTF-8", "", "english.lng"},
    {"no_locale_at_all", nullptr, nullptr, nullptr, "", "english.lng"},
    {"another_language_starting_with_ru", nullptr, nullptr, "rue_SK", "", "english.lng"},
    {"german_desktop", "de_DE.UTF-8", nullptr, nullptr, "", "english.lng"},
    {"chosen_russian_stays_on_an_english_desktop", nullptr, nullptr, "en_US.UTF-8", "Language=russian.lng\r\n",
     "russian.lng"},
    {"chosen_english_stays_on_a_russian_desktop", "ru_RU.UTF-8", nullptr, nullptr, "Language=english.lng\r\n",
     "english.lng"},
    {"an_empty_choice_is_no_choice", nullptr, nullptr, "ru_RU.UTF-8", "Language=\r\n", "russian.lng"},
};

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {
protected:
    // SetUp saves in this order and TearDown restores by the same index, so both must go through
    // this one list.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            // The flag keeps a variable that was not set apart from one set to an empty text, so
            // that TearDown can remove the first and restore the second. The value is copied
            // because later setenv calls may invalidate the pointer from getenv.
            saved_.emplace_back(value != nullptr, value ? value : "");
        }
    }
    // Runs after a failed case too, so its locale does not leak into the tests that follow in the
    // same process.
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first) setenv(kVariables[i], saved_[i].second.c_str(), 1);
            else unsetenv(kVariables[i]);
        }
    }
    // A null value removes the variable, while an empty string sets it to nothing; the table has
    // cases for both.
    static void Set(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }

private:
    std::vector<std::pair<bool, std::string>> saved_;
};

TEST_P(LanguageChoice, comes_from_chat_ini_else_from_the_locale) {
    const LanguageCase& c = GetParam();
    Set("LC_ALL", c.lcAll);
    Set("LC_MESSAGES", c.lcMessages);
    Set("LANG", c.lang);
    const IniDocument ini = IniDocument::Parse(std::string("[Main]\r\n") + c.chatIni);
    MessageCatalogue mis = TestCatalogue();
    SettingsInputs inputs = TestInputs(mis);
    // Reads the environment at this moment, so it has to come after the three Set calls.
    inputs.LocaleLanguage = LocaleLanguageFile();
    // ChosenLanguage and ReadSettings are checked separately, so that the two cannot come to
    // disagree on the same file and locale.
    EXPECT_EQ(ChosenLanguage(ini, inputs.LocaleLanguage), c.expected);
    EXPECT_EQ(ReadSettings(ini, inputs).Language, c.expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Locales, LanguageChoice, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvo
