/*
 * Works out which language file to use, loads it, and lists and names those a folder offers. A
 * Language setting wins over the desktop locale, whose own choice is either the Russian or the
 * English file. Names from outside go through LanguageFileName both when chosen and when loaded,
 * so what is joined to the folder has no path in it. A file that fails to load becomes an empty
 * document, which callers can query like a full one.
 */
#include "chat/LanguageFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "chat/MessageCatalogue.h"
#include "platform/AtomicFile.h"

namespace kelvo {

std::string LanguageFileName(std::string_view language) {
    std::size_t slash = language.find_last_of("/\\");
    if (slash != std::string_view::npos) language.remove_prefix(slash + 1);
    // Tested after the cut, so "a/.." is refused as well as "..": either would name a folder. The
    // empty result means no name, just as "folder/" gives.
    if (language == "." || language == "..") return {};
    return std::string(language);
}

std::string LocaleLanguageFile(const char* lcAll, const char* lcMessages, const char* lang) {
    std::string_view locale;
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && value[0] != '\0') {
            locale = value;
            break;
        }
    // The language is what comes before the territory, the code set and
    // the modifier: "ru" of "ru_RU.UTF-8".
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    // Setting bit 0x20 turns 'R' (0x52) into 'r' (0x72). The length test guards both indexes and
    // keeps "rus" from matching.
    const bool russian = language.size() == 2 && (language[0] | 0x20) == 'r' && (language[1] | 0x20) == 'u';
    return std::string(russian ? kRussianLanguageFile : kEnglishLanguageFile);
}

std::string LocaleLanguageFile() {
    return LocaleLanguageFile(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string ChosenLanguage(const IniDocument& ini, std::string_view localeLanguage) {
    std::string chosen = LanguageFileName(ini.ReadString("Main", "Language", ""));
    return chosen.empty() ? std::string(localeLanguage) : chosen;
}

std::string LanguageDisplayName(const IniDocument& languageFile, std::string_view fileName) {
    std::string name = languageFile.ReadString(MessageCatalogue::kSection, "LanguageName", "");
    if (!name.empty()) return name;
    name = LanguageFileName(fileName);
    constexpr std::string_view kExtension = ".lng";
    // The strict comparison leaves a file called just ".lng" its name instead of an empty one.
    if (name.size() > kExtension.size() && name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
        name.resize(name.size() - kExtension.size());
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

IniDocument LoadLanguageFile(const std::string& folder, std::string_view language) {
    std::string name = LanguageFileName(language);
    std::string bytes;
    if (name.empty() || ReadWholeFile(folder + "/" + name, bytes) != FileRead::Loaded)
        return IniDocument(IniDocument::Comments::Semicolon);
    return IniDocument::Parse(bytes, IniDocument::Comments::Semicolon);
}

std::vector<std::string> ListLanguageFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator through ec, so the list stays empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".lng") continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kelvo
