#pragma once
// The user's help page: help/help.html in Russian, the program's default
// language, and help/help_en.html in English for every other language file.

#include <string>
#include <string_view>

namespace kelvo {

// The page for chat.ini's Language value, relative to the program folder.
std::string HelpPageFile(std::string_view languageFile);

// The page's full path: in the program folder, else in the install's data
// folder (an installed copy's per-user folder has no help pages); empty when
// neither has it.
std::string FindHelpPage(const std::string& programFolder, const std::string& executableFolder,
                         std::string_view languageFile);

} // namespace kelvo
