#include "files/FileOffer.h"

#include <QStringDecoder>
#include <QStringList>

#include <string>

#include "platform/cp1251_qt.h"

namespace kelvo {

// The tail, after the readable part and one blank:
//
//   [kelvo-file 1 ID SIZE SHA256 TOKEN PORT NAME]
//
// 1 is the tail's version; ID 16 and TOKEN 32 lower-case hex digits; SIZE
// the byte count in decimal (above 0); SHA256 64 lower-case hex digits;
// PORT the sender's TCP port in decimal; NAME the file's name with "%",
// blanks, brackets and every character the wire cannot carry as itself
// (controls, line breaks, writing-direction marks) written as %XX of its
// UTF-8 bytes. The tail thus holds no "[" of its own: the last
// "[kelvo-file " of a text begins it, whatever the name in the readable
// part looks like.

namespace {

const QString kTailStart = QStringLiteral("[kelvo-file ");
const QString kWithdrawnStart = QStringLiteral("[kelvo-file-withdrawn ");
const QString kVersion = QStringLiteral("1");

bool NeedsEscape(char32_t cp) {
    if (cp == '%' || cp == ' ' || cp == '[' || cp == ']') return true;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
    if (cp >= 0xD800 && cp <= 0xDFFF) return true;
    // What has no byte of its own travels as a reference, unless the
    // receiver would refuse to read that reference back.
    return CodePointToCp1251(cp) == '?' && cp != U'?' && !ReadsAsReference(cp);
}

QString EscapedName(const QString& name) {
    QString out;
    for (char32_t cp : CodePoints(name)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD; // half a character
        const QString ch = QString::fromUcs4(&cp, 1);
        if (!NeedsEscape(cp)) {
            out += ch;
            continue;
        }
        for (char byte : ch.toUtf8())
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

std::optional<QString> UnescapedName(const QString& escaped) {
    // "%" and the hex digits are ASCII: the escapes read the same in UTF-8.
    const QByteArray raw = escaped.toUtf8();
    QByteArray utf8;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            utf8 += raw[i];
            continue;
        }
        if (i + 2 >= raw.size()) return std::nullopt;
        const int high = HexValue(QLatin1Char(raw[i + 1])), low = HexValue(QLatin1Char(raw[i + 2]));
        if (high < 0 || low < 0) return std::nullopt;
        utf8 += static_cast<char>(high * 16 + low);
        i += 2;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decode(utf8);
    if (decode.hasError()) return std::nullopt;
    return name;
}

bool IsLowerHex(const QString& text, qsizetype length) {
    if (text.size() != length) return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// A decimal number without sign or leading zeros, at most `max`.
std::optional<std::uint64_t> Decimal(const QString& text, std::uint64_t max) {
    if (text.isEmpty() || text.size() > 20 || (text.size() > 1 && text[0] == QLatin1Char('0'))) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > max) return std::nullopt;
    return value;
}

std::size_t WireBytes(const QString& text) { return ToCp1251(text).size(); }

QString Tail(const FileOffer& offer, const QString& name) {
    return kTailStart + kVersion + QLatin1Char(' ') + offer.id + QLatin1Char(' ') + QString::number(offer.size) +
           QLatin1Char(' ') + offer.sha256 + QLatin1Char(' ') + offer.token + QLatin1Char(' ') +
           QString::number(offer.port) + QLatin1Char(' ') + EscapedName(name) + QLatin1Char(']');
}

QString FromCodePoints(const std::u32string& cps, std::size_t count) {
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(count));
}

// The longest start of text (whole characters) that with "…" fits into
// maxBytes; the text itself when it fits.
QString CutToBytes(const QString& text, std::size_t maxBytes) {
    if (WireBytes(text) <= maxBytes) return text;
    const std::u32string cps = CodePoints(text);
    std::size_t low = 0, high = cps.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (WireBytes(FromCodePoints(cps, mid) + QChar(0x2026)) <= maxBytes) low = mid;
        else high = mid - 1;
    }
    if (low == 0) return {};
    return FromCodePoints(cps, low) + QChar(0x2026);
}

qsizetype ExtensionStart(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > 17) return name.size();
    return dot;
}

// The name shortened (stem end first, extension kept) until fits(name).
template <class Fits>
QString ShortenUntil(const QString& name, Fits fits) {
    if (fits(name)) return name;
    const qsizetype extStart = ExtensionStart(name);
    const QString ext = name.mid(extStart);
    const std::u32string stem = CodePoints(name.left(extStart));
    std::size_t low = 0, high = stem.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(FromCodePoints(stem, mid) + QChar(0x2026) + ext)) low = mid;
        else high = mid - 1;
    }
    if (low > 0) return FromCodePoints(stem, low) + QChar(0x2026) + ext;
    // Not even one character of the stem: the extension goes too.
    const std::u32string all = CodePoints(name);
    low = 0;
    high = all.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(FromCodePoints(all, mid) + QChar(0x2026))) low = mid;
        else high = mid - 1;
    }
    return low > 0 ? FromCodePoints(all, low) + QChar(0x2026) : QString();
}

} // namespace

QString OfferMessageText(const FileOffer& offer, const QString& readable) {
    return OfferMessageText(offer, readable, kMaxOfferTextBytes);
}

QString OfferMessageText(const FileOffer& offer, const QString& readable, std::size_t maxBytes) {
    const QString separator = readable.isEmpty() ? QString() : QStringLiteral(" ");
    const std::size_t readableBytes = WireBytes(readable + separator);
    // The tail may take what the readable part leaves, and at least half.
    const std::size_t tailBudget = readableBytes < maxBytes / 2 ? maxBytes - readableBytes : maxBytes - maxBytes / 2;
    const QString name = ShortenUntil(offer.name, [&](const QString& n) { return WireBytes(Tail(offer, n)) <= tailBudget; });
    if (name.isEmpty()) return {};
    const QString tail = Tail(offer, name);
    const std::size_t tailBytes = WireBytes(tail);
    if (readable.isEmpty()) return tail;
    const QString kept = CutToBytes(readable, maxBytes - tailBytes - 1);
    return kept.isEmpty() ? tail : kept + separator + tail;
}

std::optional<FileOffer> ParseOfferMessage(const QString& text) {
    QString whole = text;
    while (!whole.isEmpty() && whole.back().isSpace()) whole.chop(1);
    const qsizetype start = whole.lastIndexOf(kTailStart);
    if (start < 0 || !whole.endsWith(QLatin1Char(']'))) return std::nullopt;
    const QString tail = whole.mid(start + 1, whole.size() - start - 2);
    const QStringList fields = tail.split(QLatin1Char(' '));
    if (fields.size() != 8 || fields[0] != QStringLiteral("kelvo-file") || fields[1] != kVersion) return std::nullopt;
    FileOffer offer;
    offer.id = fields[2];
    offer.sha256 = fields[4];
    offer.token = fields[5];
    if (!IsLowerHex(offer.id, 16) || !IsLowerHex(offer.sha256, 64) || !IsLowerHex(offer.token, 32)) return std::nullopt;
    const auto size = Decimal(fields[3], std::uint64_t{1} << 62);
    const auto port = Decimal(fields[6], 65535);
    if (!size || *size == 0 || !port || *port == 0) return std::nullopt;
    offer.size = *size;
    offer.port = static_cast<std::uint16_t>(*port);
    const auto name = UnescapedName(fields[7]);
    if (!name || name->isEmpty()) return std::nullopt;
    offer.name = *name;
    return offer;
}

QString OfferReadablePart(const QString& text) {
    qsizetype start = -1;
    if (ParseOfferMessage(text)) start = text.lastIndexOf(kTailStart);
    else if (ParseWithdrawalMessage(text)) start = text.lastIndexOf(kWithdrawnStart);
    if (start < 0) return text;
    QString readable = text.left(start);
    while (!readable.isEmpty() && readable.back().isSpace()) readable.chop(1);
    return readable;
}

// The withdrawal's tail, after the readable part and one blank:
//
//   [kelvo-file-withdrawn 1 ID TOKEN]
//
// with the offer's ID (16) and TOKEN (32 lower-case hex digits).
QString WithdrawalMessageText(const FileOffer& offer, const QString& readable) {
    const QString tail = kWithdrawnStart + kVersion + QLatin1Char(' ') + offer.id + QLatin1Char(' ') + offer.token +
                         QLatin1Char(']');
    if (readable.isEmpty()) return tail;
    const QString kept = CutToBytes(readable, kMaxOfferTextBytes - WireBytes(tail) - 1);
    return kept.isEmpty() ? tail : kept + QLatin1Char(' ') + tail;
}

std::optional<OfferWithdrawal> ParseWithdrawalMessage(const QString& text) {
    QString whole = text;
    while (!whole.isEmpty() && whole.back().isSpace()) whole.chop(1);
    const qsizetype start = whole.lastIndexOf(kWithdrawnStart);
    if (start < 0 || !whole.endsWith(QLatin1Char(']'))) return std::nullopt;
    const QStringList fields = whole.mid(start + 1, whole.size() - start - 2).split(QLatin1Char(' '));
    if (fields.size() != 4 || fields[1] != kVersion) return std::nullopt;
    OfferWithdrawal withdrawal{fields[2], fields[3]};
    if (!IsLowerHex(withdrawal.id, 16) || !IsLowerHex(withdrawal.token, 32)) return std::nullopt;
    return withdrawal;
}

QString FileSizeText(std::uint64_t bytes) {
    if (bytes == 1) return QStringLiteral("1 byte");
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // One decimal below 10 ("2.3 MB"), whole numbers above ("512 KB").
    const QString number = value < 9.95 ? QString::number(value, 'f', 1) : QString::number(static_cast<qulonglong>(value + 0.5));
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString ShortenedFileName(const QString& name, std::size_t maxBytes) {
    return ShortenUntil(name, [&](const QString& n) { return WireBytes(n) <= maxBytes; });
}

} // namespace kelvo
