#pragma once
// The byte form of a rich-text control's whole content, which only the
// control reads back (a page's stored text). It holds the images the
// pictures use, the character formats used (each once), and the text block
// by block: the format of the line break before the block, then its pieces
// as (format number, text). No block at all: the control held no line.
//
//   magic "KVRT" (u32), version (u16)
//   image count (u32), then per image: name, width (u32), height (u32),
//     its pixels as 32-bit ARGB, row by row (bytes)
//   format count (u32), then per format: type (i32), property count (u32),
//     then per property: id (i32), kind (u8), value
//   block count (u32), then per block: line-break format number (u32),
//     piece count (u32), then (format number (u32), text) each
//
// in QDataStream form (Qt 6.4; texts as QString, bytes as QByteArray). A
// property value is one of a few plain kinds (flag, whole number, number,
// text, bytes, colour, solid brush, list of texts); a property of any other
// kind is not written. Decoding checks everything it can without a
// document: the magic and version, that no count or image size exceeds the
// bytes that could hold it, that every format number names a format, and
// that every image name is one the control gives its pictures. Nothing is
// read through the generic QVariant and container operators, which trust
// the counts they read.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextFormat>

#include <optional>
#include <utility>
#include <vector>

namespace kelvo::richtext {

struct ContentPiece {
    quint32 Format = 0;
    QString Text;
};

struct ContentBlock {
    quint32 LineBreakFormat = 0;
    std::vector<ContentPiece> Pieces;
};

struct RichContent {
    std::vector<std::pair<QString, QImage>> Images;
    std::vector<QTextFormat> Formats;
    std::vector<ContentBlock> Blocks;
};

// The scheme of the names the control gives picture images.
inline const QString kPictureScheme = QStringLiteral("kelvo-smiley");

QByteArray EncodeContent(const RichContent& content);
// Nothing when the bytes are not a content buffer.
std::optional<RichContent> DecodeContent(const QByteArray& bytes);

} // namespace kelvo::richtext
