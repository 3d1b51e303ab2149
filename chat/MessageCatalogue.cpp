/*
 * Looks up texts by key in one section of the language file and turns their "/n" marks into line
 * breaks. The overload with kept words copies those words unchanged and expands only the stretches
 * between them. Format fills in arguments after the expansion, so a "/n" inside an argument is not
 * expanded by Text.
 */
#include "chat/MessageCatalogue.h"

#include "chat/LanguageFile.h"
#include "chat/SettingsValues.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` begins with `word` (letter case ignored) followed by the
// end or a character that cannot continue it.
bool BeginsWithWord(std::string_view text, std::string_view word) {
    // The size test comes before the index, so a word that ends the text is not read past.
    // "/netstats" does not match "/netstat".
    return Cp1251StartsWithNoCase(text, word) && (text.size() == word.size() || !IsWordCharacter(text[word.size()]));
}

} // namespace

MessageCatalogue MessageCatalogue::Load(const std::string& folder, std::string_view language) {
    return MessageCatalogue(LoadLanguageFile(folder, language));
}

std::string MessageCatalogue::Text(std::string_view key) const {
    if (!file_.ValueExists(kSection, key)) return std::string(kMissing);
    return MultiLineFromIni(file_.ReadString(kSection, key, ""));
}

std::string MessageCatalogue::Text(std::string_view key, std::initializer_list<std::string_view> keptWords) const {
    if (!file_.ValueExists(kSection, key)) return std::string(kMissing);
    const std::string value = file_.ReadString(kSection, key, "");
    std::string out;
    std::size_t plain = 0;  // start of the part not yet expanded
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
        if (value[i] != '/') continue;
        const std::string_view rest = std::string_view(value).substr(i);
        for (std::string_view word : keptWords) {
            if (!BeginsWithWord(rest, word)) continue;
            out += MultiLineFromIni(std::string_view(value).substr(plain, i - plain));
            out.append(rest.substr(0, word.size()));
            // For "Use /netstat/nNow" with "/netstat" kept, the match is at 4, so plain becomes 12
            // and i becomes 11. The loop's increment then resumes at the second slash, which is
            // left for the final expansion.
            plain = i + word.size();
            i = plain - 1;
            break;
        }
    }
    return out + MultiLineFromIni(std::string_view(value).substr(plain));
}

std::string MessageCatalogue::Format(std::string_view key, std::initializer_list<FormatArg> args) const {
    return FormatText(Text(key), args);
}

std::string MessageCatalogue::StatusName(PeerStatus status) const {
    return Text(std::string("WinState") + StatusCode(status));
}

} // namespace kelvo
