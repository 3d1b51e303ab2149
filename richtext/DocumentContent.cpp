/*
 * Copies a document into a RichContent and builds a document back from one. Reading walks the
 * blocks and fragments and notes the formats and picture names it meets; images and formats are
 * fetched after the walk, when it is known which are used. Writing settles the images and a
 * cleaned list of formats first, then inserts the blocks through a single cursor.
 */
#include "richtext/DocumentContent.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QUrl>

#include <map>
#include <set>

#include "richtext/CharProperties.h"
#include "richtext/EmbeddedObjects.h"
#include "richtext/RangeFormats.h"

namespace kelvo::richtext {

RichContent ContentOfDocument(const QTextDocument* doc, bool holdsLine) {
    RichContent content;
    // An empty document still counts one character, its final paragraph separator.
    if (doc->characterCount() <= 1 && !holdsLine) return content;
    std::map<int, quint32> local;  // the document's format index -> number in the content
    std::vector<int> used;
    std::set<QString> names;
    // Numbers follow first use, and emplace changes nothing for an index already there: indexes 7,
    // 3, 7 give 0, 1, 0, and used holds {7, 3}.
    const auto number = [&](int index) {
        const auto [it, fresh] = local.emplace(index, static_cast<quint32>(used.size()));
        if (fresh) used.push_back(index);
        return it->second;
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        ContentBlock block;
        block.LineBreakFormat = number(b.charFormatIndex());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            block.Pieces.push_back({number(fr.charFormatIndex()), fr.text()});
            if (fr.charFormat().isImageFormat()) names.insert(fr.charFormat().toImageFormat().name());
        }
        content.Blocks.push_back(std::move(block));
    }
    for (const QString& n : names)
        content.Images.emplace_back(n, doc->resource(QTextDocument::ImageResource, QUrl(n)).value<QImage>());
    const QList<QTextFormat> formats = doc->allFormats();
    for (int index : used) content.Formats.push_back(formats.value(index));
    return content;
}

void PutContent(QTextDocument* doc, const RichContent& content, const std::function<bool(std::uint64_t)>& admit) {
    doc->clear();
    std::set<QString> known;
    for (const auto& [name, image] : content.Images) {
        if (QUrl(name).scheme() != kPictureScheme) continue;
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        known.insert(name);
    }
    std::vector<QTextCharFormat> formats;
    formats.reserve(content.Formats.size());
    for (const QTextFormat& f : content.Formats) {
        // admit is asked once per picture format whose image is known, and its answer holds for
        // all pieces with that format number.
        QTextCharFormat cf = f.toCharFormat();
        // Only pictures whose image came with the content, and only the
        // ones let in.
        if (cf.isImageFormat() && (!known.count(cf.toImageFormat().name()) || !admit(EmbeddedObjectList::IdOf(cf))))
            cf = WithoutPicture(cf);
        if (!cf.isImageFormat()) {
            cf.clearProperty(kObjectIdProperty);
            cf.clearProperty(kPictureTextProperty);
        }
        formats.push_back(cf);
    }
    // Content need not have passed DecodeContent, so a number without a format gets the empty one.
    const auto format = [&](quint32 n) -> const QTextCharFormat& {
        static const QTextCharFormat none;
        return n < formats.size() ? formats[n] : none;
    };
    QTextCursor c(doc);
    c.beginEditBlock();  // laid out once, at the end
    for (size_t b = 0; b < content.Blocks.size(); ++b) {
        const ContentBlock& block = content.Blocks[b];
        // The cleared document already has its first block, so the first line-break format goes
        // unused here: three blocks take two insertBlock calls.
        if (b > 0) c.insertBlock(QTextBlockFormat(), WithoutPicture(format(block.LineBreakFormat)));
        for (const ContentPiece& piece : block.Pieces) {
            const QTextCharFormat& f = format(piece.Format);
            if (f.isImageFormat()) {
                // Adjacent pictures of one format share a fragment, so a piece of three units
                // stands for three pictures.
                for (qsizetype k = 0; k < piece.Text.size(); ++k) c.insertImage(f.toImageFormat());
            } else {
                QString text = piece.Text;
                text.remove(QChar(QChar::ObjectReplacementCharacter));
                c.insertText(text, f);
            }
        }
    }
    c.endEditBlock();
}

} // namespace kelvo::richtext
