#pragma once
// A QTextDocument's text as the chat markup passes see it: positions from 0
// in which a line break and a picture count one each, and texts as 8-bit
// Windows-1251 strings with one byte per position (a line break reads as
// "\r", a picture and a character with no Windows-1251 form as "?"), or
// as written, with such characters as references (see platform/cp1251.h).
// Searches that the passes repeat on one line find its text in a cache,
// which the owner empties (Changed) whenever the text changes.

#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::richtext {

// Plain text as the document takes it: every line break one "\n", no
// picture characters.
QString PlainForDocument(std::string_view text);

// Calls f(start, end, format) for every piece of text in [from, to) that
// has one character format (line breaks are not visited).
template <class F>
void ForEachFragment(const QTextDocument* doc, int from, int to, F&& f) {
    if (from >= to) return;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const int s = std::max(fr.position(), from);
            const int e = std::min(fr.position() + fr.length(), to);
            if (s < e) f(s, e, fr.charFormat());
        }
    }
}

// The format of the character at a position. A line break's format is
// kept by the document as the character format of the block after it.
QTextCharFormat FormatAt(const QTextDocument* doc, int position);

class DocumentText {
public:
    explicit DocumentText(QTextDocument* doc) : doc_(doc) {}

    int Length() const { return doc_->characterCount() - 1; }
    // The length as a text with "\r\n" line breaks would have it.
    int LengthCrLf() const { return Length() + doc_->blockCount() - 1; }
    std::string Range(int from, int length) const;
    // The same as UTF-16 units, one per position (a line break is "\r").
    QString Units(int from, int length) const;
    // The text as it is written: each picture as the text it stands for,
    // each character the code page lacks as a character reference.
    std::string WrittenRange(int from, int length) const;
    // Case-sensitive forward search for what, starting at from, for a match
    // that ends at or before to (to < 0: the end). -1 when there is none.
    int Find(std::string_view what, int from, int to = -1) const;
    // A cursor over the range, clamped to the text.
    QTextCursor RangeCursor(int from, int length) const;

    // The text changed: cached block texts are stale.
    void Changed() { ++version_; }

private:
    QTextBlock StartBlock(int position) const;
    const QString& BlockText(const QTextBlock& block) const;

    QTextDocument* doc_;
    std::uint64_t version_ = 0;
    struct FindCache {
        std::uint64_t version = ~std::uint64_t{0};
        QTextBlock block;
        int position = 0;
        QString text;
    };
    mutable FindCache findCache_;
};

} // namespace kelvo::richtext
