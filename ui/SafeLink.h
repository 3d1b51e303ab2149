#pragma once
// Which link texts from the chat may be handed to the desktop: web, FTP
// and mail links only. Anything else (a local file, a program, a nick
// link) is never opened.

#include <QUrl>

#include <optional>
#include <string>

namespace kelvo {

// The URL to open for a link's text (Windows-1251), or nothing.
std::optional<QUrl> OpenableLink(const std::string& linkText);

} // namespace kelvo
