#include "richtext/ContentCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <QUrl>

namespace kelvo::richtext {

namespace {

constexpr quint32 kContentMagic = 0x4B565254;  // "KVRT"
constexpr quint16 kContentVersion = 1;

} // namespace

QByteArray EncodeContent(const RichContent& content) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << kContentMagic << kContentVersion;
    s << static_cast<quint32>(content.Images.size());
    for (const auto& [name, image] : content.Images) s << name << image;
    s << static_cast<quint32>(content.Formats.size());
    for (const QTextFormat& f : content.Formats) s << f;
    s << static_cast<quint32>(content.Blocks.size());
    for (const ContentBlock& b : content.Blocks) {
        s << b.LineBreakFormat << static_cast<quint32>(b.Pieces.size());
        for (const ContentPiece& p : b.Pieces) s << p.Format << p.Text;
    }
    return out;
}

std::optional<RichContent> DecodeContent(const QByteArray& bytes) {
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    const auto ok = [&] { return s.status() == QDataStream::Ok; };
    // A count can never exceed the bytes left to hold its items.
    const auto count = [&](quint32& n) {
        s >> n;
        return ok() && n <= static_cast<quint32>(bytes.size());
    };
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (!ok() || magic != kContentMagic || version != kContentVersion) return std::nullopt;

    RichContent content;
    quint32 n = 0;
    if (!count(n)) return std::nullopt;
    for (quint32 i = 0; i < n; ++i) {
        QString name;
        QImage image;
        s >> name >> image;
        if (!ok() || QUrl(name).scheme() != kPictureScheme) return std::nullopt;
        content.Images.emplace_back(std::move(name), std::move(image));
    }
    if (!count(n)) return std::nullopt;
    for (quint32 i = 0; i < n; ++i) {
        QTextFormat f;
        s >> f;
        if (!ok()) return std::nullopt;
        content.Formats.push_back(std::move(f));
    }
    const quint32 formats = static_cast<quint32>(content.Formats.size());
    if (!count(n)) return std::nullopt;
    for (quint32 b = 0; b < n; ++b) {
        ContentBlock block;
        quint32 pieces = 0;
        s >> block.LineBreakFormat;
        if (!count(pieces) || block.LineBreakFormat >= formats) return std::nullopt;
        for (quint32 i = 0; i < pieces; ++i) {
            ContentPiece piece;
            s >> piece.Format >> piece.Text;
            if (!ok() || piece.Format >= formats) return std::nullopt;
            block.Pieces.push_back(std::move(piece));
        }
        content.Blocks.push_back(std::move(block));
    }
    return content;
}

} // namespace kelvo::richtext
