#include "chat/MessageCatalogue.h"

#include "chat/LanguageFile.h"
#include "chat/SettingsValues.h"

namespace kelvo {

MessageCatalogue MessageCatalogue::Load(const std::string& folder, std::string_view language) {
    return MessageCatalogue(LoadLanguageFile(folder, language));
}

std::string MessageCatalogue::Text(std::string_view key) const {
    if (!file_.ValueExists(kSection, key)) return std::string(kMissing);
    return MultiLineFromIni(file_.ReadString(kSection, key, ""));
}

std::string MessageCatalogue::Format(std::string_view key, std::initializer_list<FormatArg> args) const {
    return FormatText(Text(key), args);
}

std::string MessageCatalogue::StatusName(char code) const {
    if (code < '1' || code > '5') return {};
    return Text(std::string("WinState") + code);
}

} // namespace kelvo
