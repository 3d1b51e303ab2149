#include "ui/SafeLink.h"

#include "platform/cp1251_qt.h"

namespace kelvo {

std::optional<QUrl> OpenableLink(const std::string& linkText) {
    QString text = FromCp1251(linkText).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // A bare "www." address is a web address.
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    // Addresses as people write them hold letters of any script and blanks
    // written out; the lenient reading encodes them.
    if (!url.isValid()) url = QUrl(text, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                     scheme == QLatin1String("ftp");
    if (web && !url.host().isEmpty()) return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty()) return url;
    return std::nullopt;
}

} // namespace kelvo
