// The shipped language files must have a text for every catalogue key the
// program uses, with placeholders for exactly the arguments it passes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/FormatText.h"
#include "chat/LanguageFile.h"
#include "chat/MessageCatalogue.h"
#include "platform/AtomicFile.h"

namespace kelvo {
namespace {

struct CatalogueKey {
    const char* key;
    const char* arguments;  // one letter per argument: s a text, d a number
};

// Every key any part of the program looks up, with its arguments in order.
const std::vector<CatalogueKey> kKeys = {
    {"LanguageName", ""},
    {"NewUser", ""},           {"UserExit", ""},          {"UserLost", ""},
    {"UserChangeStatus", "sss"},                          // nick, status name, description
    {"WinState1", ""},         {"WinState2", ""},         {"WinState3", ""},
    {"WinState4", ""},         {"WinState5", ""},
    {"TopicChange", "sss"},                               // setter, topic, date-time
    {"TopicChangeC", "ssss"},                             // setter, channel, topic, date-time
    {"MultiMessage", ""},
    {"Message_received", "sss"},                          // time, nick, description
    {"Bell_received", "sss"},
    {"User_change_Nik", "ssss"},                          // time, old nick, new nick, address
    {"Info", "ssss"},                                     // time, nick, address, self-description
    {"Bell", "ssd"},                                      // time, nick, bell number
    {"About", "ss"},                                      // computer name, login name
    {"Wellcom", ""},           {"ChatOn", ""},            {"ChatOff", ""},
    {"EnterToChat", ""},       {"Console", ""},           {"WhatTopicThere", ""},
    {"CantSendMessage", ""},   {"NoUsersSelect", ""},     {"ChanelTopic", ""},
    {"Topic", ""},             {"NumBell", ""},           {"UserNotFound", ""},
    {"TextTooLong", ""},
    {"ConsoleHelp", ""},       {"OtherColor", ""},        {"Total", ""},
    {"State", ""},             {"StateDND", ""},          {"StateOffline", ""},
    {"Descr", ""},             {"QUpdate", ""},           {"ConfirmUpdate", ""},
    {"UpdateByPackageManager", ""}, {"UpdateNoServer", ""}, {"UpdateBadSettings", ""},
    {"UpdateNotStarted", "s"},                            // what failed
    // The standard buttons of the dialogs.
    {"ButtonOK", ""},          {"ButtonCancel", ""},      {"ButtonYes", ""},
    {"ButtonNo", ""},          {"ButtonOpen", ""},
};

class ShippedLanguageFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLanguageFile, has_every_key_with_its_arguments) {
    IniDocument file = LoadLanguageFile(KELVO_DATA_DIR, GetParam());
    ASSERT_TRUE(file.SectionExists(MessageCatalogue::kSection)) << GetParam();
    for (const CatalogueKey& k : kKeys) {
        ASSERT_TRUE(file.ValueExists(MessageCatalogue::kSection, k.key)) << GetParam() << ": " << k.key;
        std::string text = file.ReadString(MessageCatalogue::kSection, k.key, "");
        EXPECT_FALSE(text.empty()) << k.key;
        EXPECT_EQ(PlaceholderTypes(text), k.arguments) << GetParam() << ": " << k.key << " = " << text;
    }
}

TEST_P(ShippedLanguageFile, is_windows_1251_with_crlf_lines) {
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(std::string(KELVO_DATA_DIR) + "/" + GetParam(), bytes), FileRead::Loaded);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // UTF-8 would show its lead bytes 0xD0 / 0xD1 before 0x80..0xBF; the
    // Russian texts are one byte per letter.
    if (std::string(GetParam()) == "russian.lng") {
        MessageCatalogue mis(LoadLanguageFile(KELVO_DATA_DIR, GetParam()));
        EXPECT_EQ(mis.Text("Console"), "\xca\xee\xed\xf1\xee\xeb\xfc");  // "Консоль"
    }
}

// The menu of languages names each file by its language.
TEST(LanguageDisplayName, is_the_files_own_name_else_made_from_the_file_name) {
    EXPECT_EQ(LanguageDisplayName(LoadLanguageFile(KELVO_DATA_DIR, "russian.lng"), "russian.lng"),
              "\xd0\xf3\xf1\xf1\xea\xe8\xe9");  // "Русский"
    EXPECT_EQ(LanguageDisplayName(LoadLanguageFile(KELVO_DATA_DIR, "english.lng"), "english.lng"), "English");
    const IniDocument unnamed = IniDocument::Parse("[Project_Messages]\r\nTotal=Gesamt\r\n");
    EXPECT_EQ(LanguageDisplayName(unnamed, "deutsch.lng"), "Deutsch");
    EXPECT_EQ(LanguageDisplayName(unnamed, "Ukrainian"), "Ukrainian");
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFile, ::testing::Values("russian.lng", "english.lng"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

} // namespace
} // namespace kelvo
