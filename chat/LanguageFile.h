#pragma once
// The language files: INI files in the program's folder (russian.lng by
// default), 8-bit Windows-1251, lines starting with ";" are notes for
// translators. Section "Project_Messages" holds the message catalogue; every
// other section holds the captions of one window (see WindowCaptions).

#include <string>
#include <string_view>
#include <vector>

#include "platform/IniDocument.h"

namespace kelvo {

inline constexpr std::string_view kRussianLanguageFile = "russian.lng";
inline constexpr std::string_view kEnglishLanguageFile = "english.lng";

// The language file a desktop locale asks for: the first of LC_ALL,
// LC_MESSAGES and LANG that is not empty decides; a Russian locale ("ru",
// "ru_RU.UTF-8", "ru_UA@...") gets russian.lng, any other locale, and no
// locale at all, english.lng.
std::string LocaleLanguageFile(const char* lcAll, const char* lcMessages, const char* lang);
// The same from this process's environment.
std::string LocaleLanguageFile();

// The Language setting of chat.ini: the language file it names (cut to its
// file name), or `localeLanguage` when it names none (no key, or an empty
// value).
std::string ChosenLanguage(const IniDocument& ini, std::string_view localeLanguage);

// The name a language file gives its language ("LanguageName" in its
// message catalogue); without one, the file's name without ".lng", its
// first letter in upper case ("deutsch.lng" is "Deutsch").
std::string LanguageDisplayName(const IniDocument& languageFile, std::string_view fileName);

// The file name part of the Language setting: a name with folders in it is
// cut to its last part, so the setting can only name a file in the folder.
std::string LanguageFileName(std::string_view language);

// The language file `language` in `folder`; a missing file reads as empty.
IniDocument LoadLanguageFile(const std::string& folder, std::string_view language);

// The names of the language files (*.lng) in `folder`, sorted.
std::vector<std::string> ListLanguageFiles(const std::string& folder);

} // namespace kelvo
