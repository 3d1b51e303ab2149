/*
 * Turns a RichContent into one byte buffer and back, the reading being the mirror image of the
 * writing. EncodeContent writes images, formats and blocks in that order and DecodeContent takes
 * them the same way, so the number of formats is known when the blocks that refer to them are
 * read. Both sides set the same QDataStream version, and a change to what one writes has to be
 * matched in the other. Reader turns a failed read or check into false, and DecodeContent then
 * gives up the whole buffer instead of returning a part.
 */
#include "richtext/ContentCodec.h"

#include <QBrush>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <QUrl>

#include <cstring>

namespace kelvo::richtext {

namespace {

constexpr quint32 kContentMagic = 0x4B565254;  // "KVRT"
constexpr quint16 kContentVersion = 2;
// Larger than any picture the control shows, small enough to hold in memory.
constexpr quint32 kMaxImageSide = 4096;

// These numbers are stored in the buffer, kFlag as 0 up to kTexts as 7, so reordering them would
// change the meaning of buffers already written. A new kind goes at the end and needs a case in
// both WriteProperty and Reader::Value.
enum Kind : quint8 { kFlag, kWhole, kNumber, kText, kBytes, kColour, kSolidBrush, kTexts };

bool IsSolid(const QBrush& brush) {
    return brush.style() == Qt::SolidPattern || brush.style() == Qt::NoBrush;
}

// Writes a property of a kind the codec knows; false for any other.
bool WriteProperty(QDataStream& s, int id, const QVariant& value) {
    // The head goes out once the kind is settled and not before. A property that is refused must
    // leave no bytes behind, or the reader would take them for the next property.
    const auto head = [&](Kind kind) { s << static_cast<qint32>(id) << static_cast<quint8>(kind); };
    switch (value.metaType().id()) {
    case QMetaType::Bool: head(kFlag); s << static_cast<quint8>(value.toBool()); return true;
    case QMetaType::Int: head(kWhole); s << static_cast<qint32>(value.toInt()); return true;
    case QMetaType::Double: head(kNumber); s << value.toDouble(); return true;
    case QMetaType::QString: head(kText); s << value.toString(); return true;
    case QMetaType::QByteArray: head(kBytes); s << value.toByteArray(); return true;
    case QMetaType::QColor: head(kColour); s << static_cast<quint32>(value.value<QColor>().rgba()); return true;
    case QMetaType::QBrush: {
        const QBrush brush = value.value<QBrush>();
        if (!IsSolid(brush)) return false;
        head(kSolidBrush);
        s << static_cast<quint8>(brush.style()) << static_cast<quint32>(brush.color().rgba());
        return true;
    }
    case QMetaType::QStringList: {
        const QStringList texts = value.toStringList();
        head(kTexts);
        s << static_cast<quint32>(texts.size());
        for (const QString& t : texts) s << t;
        return true;
    }
    default: return false;
    }
}

void WriteFormat(QDataStream& s, const QTextFormat& format) {
    // The properties of known kinds, counted first.
    QByteArray body;
    // The count stands before the properties but is known only after them, since WriteProperty may
    // refuse some; hence the side buffer. With five properties, one of them a gradient brush, the
    // count written is 4 at most.
    QDataStream b(&body, QIODevice::WriteOnly);
    b.setVersion(s.version());
    quint32 count = 0;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        if (WriteProperty(b, it.key(), it.value())) ++count;
    s << static_cast<qint32>(format.type()) << count;
    // Raw, since operator<< would put a length before the bytes, which Reader::Format does not
    // expect.
    s.writeRawData(body.constData(), static_cast<int>(body.size()));
}

// A null image comes out as width 0 and height 0 with no pixels, which Reader::Image turns back
// into a null image.
void WriteImage(QDataStream& s, const QString& name, const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    pixels.reserve(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(argb.constScanLine(y)), static_cast<qsizetype>(argb.width()) * 4);
    s << name << static_cast<quint32>(argb.width()) << static_cast<quint32>(argb.height()) << pixels;
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes), s_(bytes) { s_.setVersion(QDataStream::Qt_6_4); }

    bool Ok() const { return s_.status() == QDataStream::Ok; }
    template <class T>
    bool Read(T& value) {
        s_ >> value;
        return Ok();
    }
    // A count can never exceed the bytes left to hold its items.
    bool Count(quint32& n) { return Read(n) && n <= Left(); }

    bool Image(QString& name, QImage& image) {
        quint32 width = 0, height = 0;
        QByteArray pixels;
        if (!Read(name) || !Read(width) || !Read(height)) return false;
        // The sides are tested first, which caps the product at 4096 * 4096 * 4 = 67108864 bytes,
        // and the product is held against the bytes left before any pixel is read.
        if (width > kMaxImageSide || height > kMaxImageSide || quint64{width} * height * 4 > Left()) return false;
        // The exact length matters: the row copies below take height * width * 4 bytes from this
        // array without a further test.
        if (!Read(pixels) || static_cast<quint64>(pixels.size()) != quint64{width} * height * 4) return false;
        image = QImage();
        if (width == 0 || height == 0) return true;
        image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
        for (quint32 y = 0; y < height; ++y)
            std::memcpy(image.scanLine(static_cast<int>(y)), pixels.constData() + qsizetype{y} * width * 4, width * 4);
        return true;
    }

    bool Format(QTextFormat& format) {
        qint32 type = 0;
        quint32 count = 0;
        if (!Read(type) || !Count(count)) return false;
        format = QTextFormat(type);
        for (quint32 i = 0; i < count; ++i) {
            qint32 id = 0;
            quint8 kind = 0;
            QVariant value;
            if (!Read(id) || !Read(kind) || !Value(kind, value)) return false;
            format.setProperty(id, value);
        }
        return true;
    }

private:
    // What remains after the stream's position. A count of 500 with 40 bytes left fails in Count,
    // before a loop over it starts.
    quint32 Left() const {
        const qint64 at = s_.device() ? s_.device()->pos() : 0;
        return static_cast<quint32>(std::max<qint64>(0, bytes_.size() - at));
    }

    // Each value goes back in the type WriteProperty met it in, so a decoded format can be encoded
    // again with the same kinds.
    bool Value(quint8 kind, QVariant& value) {
        switch (kind) {
        case kFlag: { quint8 v = 0; if (!Read(v)) return false; value = v != 0; return true; }
        case kWhole: { qint32 v = 0; if (!Read(v)) return false; value = static_cast<int>(v); return true; }
        case kNumber: { double v = 0; if (!Read(v)) return false; value = v; return true; }
        case kText: { QString v; if (!Read(v)) return false; value = v; return true; }
        case kBytes: { QByteArray v; if (!Read(v)) return false; value = v; return true; }
        case kColour: { quint32 v = 0; if (!Read(v)) return false; value = QColor::fromRgba(v); return true; }
        case kSolidBrush: {
            quint8 style = 0;
            quint32 rgba = 0;
            if (!Read(style) || !Read(rgba)) return false;
            // The byte is checked before the cast, so no style outside the two that IsSolid
            // accepts reaches QBrush.
            if (style != Qt::SolidPattern && style != Qt::NoBrush) return false;
            QBrush brush(QColor::fromRgba(rgba), static_cast<Qt::BrushStyle>(style));
            value = brush;
            return true;
        }
        case kTexts: {
            quint32 n = 0;
            if (!Count(n)) return false;
            QStringList texts;
            for (quint32 i = 0; i < n; ++i) {
                QString t;
                if (!Read(t)) return false;
                texts.append(t);
            }
            value = texts;
            return true;
        }
        default: return false;
        }
    }

    // A reference, so the caller's buffer must outlive the Reader.
    const QByteArray& bytes_;
    QDataStream s_;
};

} // namespace

// Content with no images, formats or blocks still gives 18 bytes: 4 for the magic, 2 for the
// version and 4 for each of the three zero counts.
QByteArray EncodeContent(const RichContent& content) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << kContentMagic << kContentVersion;
    s << static_cast<quint32>(content.Images.size());
    for (const auto& [name, image] : content.Images) WriteImage(s, name, image);
    s << static_cast<quint32>(content.Formats.size());
    for (const QTextFormat& f : content.Formats) WriteFormat(s, f);
    s << static_cast<quint32>(content.Blocks.size());
    for (const ContentBlock& b : content.Blocks) {
        s << b.LineBreakFormat << static_cast<quint32>(b.Pieces.size());
        for (const ContentPiece& p : b.Pieces) s << p.Format << p.Text;
    }
    return out;
}

std::optional<RichContent> DecodeContent(const QByteArray& bytes) {
    Reader r(bytes);
    quint32 magic = 0;
    quint16 version = 0;
    if (!r.Read(magic) || !r.Read(version) || magic != kContentMagic || version != kContentVersion)
        return std::nullopt;

    RichContent content;
    quint32 n = 0;
    if (!r.Count(n)) return std::nullopt;
    for (quint32 i = 0; i < n; ++i) {
        QString name;
        QImage image;
        if (!r.Image(name, image) || QUrl(name).scheme() != kPictureScheme) return std::nullopt;
        content.Images.emplace_back(std::move(name), std::move(image));
    }
    if (!r.Count(n)) return std::nullopt;
    for (quint32 i = 0; i < n; ++i) {
        QTextFormat f;
        if (!r.Format(f)) return std::nullopt;
        content.Formats.push_back(std::move(f));
    }
    // Valid numbers run from 0 to formats - 1. With no formats at all even number 0 is refused, so
    // a buffer with blocks needs at least one format.
    const quint32 formats = static_cast<quint32>(content.Formats.size());
    if (!r.Count(n)) return std::nullopt;
    for (quint32 b = 0; b < n; ++b) {
        ContentBlock block;
        quint32 pieces = 0;
        if (!r.Read(block.LineBreakFormat) || !r.Count(pieces) || block.LineBreakFormat >= formats)
            return std::nullopt;
        for (quint32 i = 0; i < pieces; ++i) {
            ContentPiece piece;
            if (!r.Read(piece.Format) || !r.Read(piece.Text) || piece.Format >= formats) return std::nullopt;
            block.Pieces.push_back(std::move(piece));
        }
        content.Blocks.push_back(std::move(block));
    }
    return content;
}

} // namespace kelvo::richtext
