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

// The file name part of the Language setting: a name with folders in it is
// cut to its last part, so the setting can only name a file in the folder.
std::string LanguageFileName(std::string_view language);

// The language file `language` in `folder`; a missing file reads as empty.
IniDocument LoadLanguageFile(const std::string& folder, std::string_view language);

// The names of the language files (*.lng) in `folder`, sorted.
std::vector<std::string> ListLanguageFiles(const std::string& folder);

} // namespace kelvo
