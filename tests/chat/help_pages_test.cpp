// The help pages against what the window shows: every caption a page names
// (marked <b class="ui">, word for word as the window shows it) is a text of
// the language file of the page's language, and both pages name every
// console command the window knows.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "chat/ConsoleCommands.h"
#include "chat/LanguageFile.h"
#include "platform/AtomicFile.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

struct HelpPage {
    const char* page;
    const char* language;
};

const HelpPage kPages[] = {{"help.html", "russian.lng"}, {"help_en.html", "english.lng"}};

std::string HelpPageText(const char* page) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(std::string(KELVO_HELP_DIR) + "/" + page, bytes), FileRead::Loaded) << page;
    return bytes;
}

// A page's text as the browser shows it: blanks and line breaks as one
// blank, the few entities the pages use as their characters.
std::string AsShown(std::string text) {
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    for (const auto& [entity, character] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        text = std::regex_replace(text, std::regex(entity), character);
    return text;
}

// Every text of the language file as the window shows it: without the "&"
// that marks a key letter.
std::vector<std::string> ShownTexts(const char* language) {
    const IniDocument file = LoadLanguageFile(KELVO_DATA_DIR, language);
    std::vector<std::string> texts;
    for (const std::string& section : file.SectionNames())
        for (const auto& [key, value] : file.SectionValues(section)) {
            std::string shown;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '&' && i + 1 < value.size() && value[i + 1] != '&') continue;
                if (value[i] == '&') ++i;  // "&&" is one "&"
                shown += value[i];
            }
            texts.push_back(Cp1251ToUtf8(shown));
        }
    return texts;
}

TEST(HelpPages, every_caption_they_name_is_one_the_window_shows_in_their_language) {
    const std::regex caption("<b class=\"ui\">([^<]*)</b>");
    for (const HelpPage& help : kPages) {
        const std::string page = HelpPageText(help.page);
        const std::vector<std::string> texts = ShownTexts(help.language);
        int named = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), caption); it != std::sregex_iterator(); ++it) {
            const std::string shown = AsShown((*it)[1].str());
            ++named;
            EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end())
                << help.page << " names \"" << shown << "\", which " << help.language << " does not have";
        }
        // The convention is in use: the settings' tabs, menus, buttons, the find bar.
        EXPECT_GE(named, 25) << help.page;
    }
}

TEST(HelpPages, both_name_every_console_command_the_window_knows) {
    const std::string_view commands[] = {ConsoleCommands::kHelp,    ConsoleCommands::kInfo, ConsoleCommands::kAbout,
                                         ConsoleCommands::kNetstat, ConsoleCommands::kJoin, ConsoleCommands::kPart};
    for (const HelpPage& help : kPages) {
        const std::string page = HelpPageText(help.page);
        for (std::string_view command : commands)
            EXPECT_NE(page.find("<code>" + std::string(command) + "</code>"), std::string::npos)
                << help.page << " lacks " << command;
    }
}

} // namespace
} // namespace kelvo
