#include "ui/SafeLink.h"

#include "platform/cp1251_qt.h"

namespace kelvo {

std::optional<QUrl> OpenableLink(const std::string& linkText) {
    const QString text = FromCp1251(linkText).trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                     scheme == QLatin1String("ftp");
    if (web && !url.host().isEmpty()) return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty()) return url;
    return std::nullopt;
}

} // namespace kelvo
