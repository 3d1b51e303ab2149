/*
 * Maps a language file name to one of two relative page names, then tries that name under the
 * program folder and the install data folder in turn.
 */
#include "update/HelpPage.h"

#include <filesystem>

#include "platform/ProgramFolder.h"
#include "platform/cp1251.h"

namespace kelvo {

std::string HelpPageFile(std::string_view languageFile) {
    return Cp1251EqualNoCase(languageFile, "russian.lng") ? "help/help.html" : "help/help_en.html";
}

std::string FindHelpPage(const std::string& programFolder, const std::string& executableFolder,
                         std::string_view languageFile) {
    const std::string page = HelpPageFile(languageFile);
    std::error_code ec;
    for (const std::string& folder : {programFolder, InstallDataFolder(executableFolder)}) {
        std::string path = folder + "/" + page;
        // The error_code form reports a missing folder as false instead of throwing.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

} // namespace kelvo
