/*
 * Reads and searches a document's text by position, walking it block by block. Range and Units
 * share one scheme: clamp the range, copy the part of each block inside it and add one unit for
 * the break between blocks, so entry k of the result belongs to position from + k. WrittenRange
 * builds on Units but gives that up, since a picture may become several bytes. Find keeps the text
 * of its first block in a cache, which is right only as long as version_ is raised after each
 * change of the text.
 */
#include "richtext/DocumentText.h"

#include "platform/cp1251_qt.h"
#include "richtext/CharProperties.h"

namespace kelvo::richtext {

namespace {

// Works on single units, so a character held as a surrogate pair gives two bytes and the positions
// after it stay right.
char UnitToCp1251(QChar unit) {
    const char16_t u = unit.unicode();
    if (u == 0x2028) return '\r';  // a line separator is a line break too
    if (u == QChar::ObjectReplacementCharacter) return '?';
    return CodePointToCp1251(u);   // a lone surrogate has no form: '?'
}

} // namespace

QString PlainForDocument(std::string_view text) {
    QString s = FromCp1251(text);
    // The pair goes first; the other way round its "\r" would become a second line break.
    // "a\r\nb\rc" gives "a\nb\nc".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    s.remove(QChar(QChar::ObjectReplacementCharacter));
    return s;
}

QTextCharFormat FormatAt(const QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    // A block's length includes its separator: "abc" at position 0 has length 4, and position 3 is
    // the line break. The last block has none after it, so its own format answers.
    if (position == block.position() + block.length() - 1) {
        const QTextBlock next = block.next();
        return next.isValid() ? next.charFormat() : block.charFormat();
    }
    QTextCharFormat found = block.charFormat();
    ForEachFragment(doc, position, position + 1, [&](int, int, const QTextCharFormat& f) { found = f; });
    return found;
}

std::string DocumentText::Range(int from, int length) const {
    const int total = Length();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    std::string out;
    out.reserve(static_cast<size_t>(end - from));
    int pos = from;
    // With the blocks "ab" and "cd", Range(1, 3) takes "b" from the first, adds "\r" for position
    // 2 and takes "c" at position 3. The separator after the last block lies beyond Length() and
    // adds nothing.
    for (QTextBlock b = doc_->findBlock(from); b.isValid() && pos < end; b = b.next()) {
        const int blockStart = b.position();
        const QString t = b.text();
        for (int i = pos - blockStart; i < t.size() && blockStart + i < end; ++i) out.push_back(UnitToCp1251(t[i]));
        pos = blockStart + static_cast<int>(t.size());
        if (pos < end) {
            out.push_back('\r');
            ++pos;
        }
    }
    return out;
}

QString DocumentText::Units(int from, int length) const {
    const int total = Length();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    QString out;
    out.reserve(end - from);
    int pos = from;
    for (QTextBlock b = doc_->findBlock(from); b.isValid() && pos < end; b = b.next()) {
        const int blockStart = b.position();
        const QString t = b.text();
        const int first = pos - blockStart;
        const int count = std::min(static_cast<int>(t.size()) - first, end - pos);
        if (count > 0) out.append(QStringView(t).mid(first, count));
        pos = blockStart + static_cast<int>(t.size());
        if (pos < end) {
            out.append(QChar('\r'));
            ++pos;
        }
    }
    out.replace(QChar(0x2028), QChar('\r'));
    return out;
}

// Characters the code page lacks are written as references, so a text read
// this way says what the control shows.
std::string DocumentText::WrittenRange(int from, int length) const {
    // Clamped before Units is called, because the picture offsets p - from must count from the
    // same start as the units.
    from = std::clamp(from, 0, Length());
    const QString units = Units(from, length);
    std::vector<std::pair<int, QByteArray>> pictures;
    ForEachFragment(doc_, from, from + static_cast<int>(units.size()), [&](int s, int e, const QTextCharFormat& f) {
        if (!f.isImageFormat()) return;
        const QByteArray text = f.property(kPictureTextProperty).toByteArray();
        for (int p = s; p < e; ++p) pictures.emplace_back(p - from, text);
    });
    std::string out;
    out.reserve(static_cast<size_t>(units.size()));
    // The pictures were gathered in ascending order, so one index moving forward beside i finds
    // each.
    size_t next = 0;
    for (qsizetype i = 0; i < units.size();) {
        if (next < pictures.size() && pictures[next].first == i) {
            const QByteArray& text = pictures[next++].second;
            if (text.isEmpty())
                out.push_back('?');
            else
                out.append(text.constData(), static_cast<size_t>(text.size()));
            ++i;
        } else if (units[i] == QChar('\r') || units[i] == QChar(QChar::ObjectReplacementCharacter)) {
            out.push_back(units[i] == QChar('\r') ? '\r' : '?');
            ++i;
        } else {
            i = AppendCp1251(out, units, i);
        }
    }
    return out;
}

int DocumentText::Find(std::string_view what, int from, int to) const {
    if (what.empty()) return -1;
    const int total = Length();
    if (to < 0 || to > total) to = total;
    from = std::max(from, 0);
    if (from >= to) return -1;
    // A match across blocks cannot be found in one block's text, so the whole range is read as
    // bytes; index i there is position from + i.
    if (what.find_first_of("\r\n") != std::string_view::npos) {
        const std::string range = Range(from, to - from);
        const size_t i = range.find(what);
        return i == std::string::npos ? -1 : from + static_cast<int>(i);
    }
    const QString needle = FromCp1251(what);
    QTextBlock b = StartBlock(from);
    if (b.isValid() && from == b.position() + b.length() - 1) b = b.next();  // from a line break on
    for (bool first = true; b.isValid() && b.position() < to; b = b.next(), first = false) {
        // Later blocks bypass the cache: repeated searches start on the same line, and caching the
        // others would push its text out.
        const QString& t = first ? BlockText(b) : b.text();
        const int i = static_cast<int>(t.indexOf(needle, std::max(0, from - b.position()), Qt::CaseSensitive));
        if (i >= 0) {
            const int p = b.position() + i;
            // The first hit in the block ends earliest, so if it ends past to, no later one can
            // fit.
            return p + needle.size() <= to ? p : -1;
        }
    }
    return -1;
}

QTextCursor DocumentText::RangeCursor(int from, int length) const {
    const int total = Length();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    QTextCursor c(doc_);
    c.setPosition(from);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c;
}

// The block that holds a position; the last one looked up is kept until
// the text changes, since the passes search the same line many times.
QTextBlock DocumentText::StartBlock(int position) const {
    // The length includes the separator, so a position on the line break hits too. A miss does not
    // fill the cache here; BlockText does that.
    if (findCache_.version == version_ && findCache_.block.isValid() && position >= findCache_.position &&
        position < findCache_.position + findCache_.block.length())
        return findCache_.block;
    return doc_->findBlock(position);
}

// The text behind the reference is overwritten by the next call for another block or after a
// change.
const QString& DocumentText::BlockText(const QTextBlock& block) const {
    if (findCache_.version != version_ || findCache_.block != block) {
        findCache_.version = version_;
        findCache_.block = block;
        findCache_.position = block.position();
        findCache_.text = block.text();
    }
    return findCache_.text;
}

} // namespace kelvo::richtext
