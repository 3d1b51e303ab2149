/*
 * A text editor widget that is addressed by character positions, where a line break and a picture
 * each take one, and that exchanges text in Windows-1251. Hidden text, links, protection and
 * picture ids are properties of the character formats, so they move with the text. objects_
 * mirrors the document's pictures in order of position. The program's own edits raise ownEdit_ and
 * report to ObjectsReplaced themselves, while the user's edits reach it through
 * HandleContentsChange. Keys and pasted text that would change protected characters first have to
 * pass UserChangeAllowed.
 */
#include "platform/RichTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QDropEvent>
#include <QFocusEvent>
#include <QIODevice>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <algorithm>
#include <map>
#include <atomic>
#include <set>
#include <unordered_set>

#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

// Character properties of our own. They travel with the text through
// SaveContent and LoadContent.
constexpr int kHiddenProperty = QTextFormat::UserProperty + 1;
constexpr int kProtectedProperty = QTextFormat::UserProperty + 2;
constexpr int kObjectIdProperty = QTextFormat::UserProperty + 3;

constexpr quint32 kContentMagic = 0x4B565254; // "KVRT"
// LoadContent takes this exact number only, so a change in what SaveContent writes needs a new
// one, or old buffers would be misread.
constexpr quint16 kContentVersion = 1;

// Gives exactly one byte for each UTF-16 unit. Find and the callers of TextRange can therefore add
// an offset in the converted text to a document position.
char UnitToCp1251(QChar unit) {
    const char16_t u = unit.unicode();
    if (u == 0x2028) return '\r';  // a line separator is a line break too
    if (u == QChar::ObjectReplacementCharacter) return '?';
    return CodePointToCp1251(u);   // a lone surrogate has no form: '?'
}

// Plain text as the document takes it: every line break one "\n".
QString PlainForDocument(std::string_view text) {
    QString s = FromCp1251(text);
    // The pair goes first, or each "\r\n" would end as two line breaks: "a\r\nb\rc" becomes
    // "a\nb\nc".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    s.remove(QChar(QChar::ObjectReplacementCharacter));
    return s;
}

// Calls f(start, end, format) for every piece of text in [from, to) that
// has one character format (line breaks are not visited).
template <class F>
void ForEachFragment(const QTextDocument* doc, int from, int to, F&& f) {
    // Pieces are cut to the range, so f never sees positions outside it. f must not change the
    // document, since that would split or join the fragments being walked; the methods that edit
    // collect their pieces first and change them after the walk.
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
QTextCharFormat FormatAt(const QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    // A block's length includes its line break. A block at position 10 with length 6 has its
    // characters at 10 to 14 and the break at 15, whose format is found on the next block.
    if (position == block.position() + block.length() - 1) {
        const QTextBlock next = block.next();
        return next.isValid() ? next.charFormat() : block.charFormat();
    }
    // Stays the answer when no fragment covers the position, as in an empty document.
    QTextCharFormat found = block.charFormat();
    ForEachFragment(doc, position, position + 1, [&](int, int, const QTextCharFormat& f) { found = f; });
    return found;
}

// Removes what text typed or inserted by the program must never inherit
// from the character before it: picture, hidden, link and protection.
QTextCharFormat WithoutEffects(QTextCharFormat f) {
    // A picture's format is not cleaned property by property but replaced by an empty one, which
    // drops its name, size and id together. Only the colour is carried over.
    if (f.isImageFormat() || f.hasProperty(kObjectIdProperty)) {
        QTextCharFormat plain;
        if (f.hasProperty(QTextFormat::ForegroundBrush)) plain.setForeground(f.foreground());
        f = plain;
    }
    if (f.hasProperty(kHiddenProperty)) {
        f.clearProperty(kHiddenProperty);
        f.clearProperty(QTextFormat::FontPixelSize);
        f.clearProperty(QTextFormat::FontStretch);
        f.clearProperty(QTextFormat::FontLetterSpacingType);
        f.clearProperty(QTextFormat::FontLetterSpacing);
        if (f.hasProperty(QTextFormat::ForegroundBrush)) {
            // RecolourHidden made the text transparent and left its colour values alone, so full
            // alpha brings the old colour back.
            QColor c = f.foreground().color();
            c.setAlpha(255);
            f.setForeground(c);
        }
    }
    f.clearProperty(QTextFormat::IsAnchor);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::TextUnderlineStyle);
    f.clearProperty(QTextFormat::FontUnderline);
    f.clearProperty(kProtectedProperty);
    return f;
}

// Unlike WithoutEffects, this leaves the format of ordinary text as it is, with hidden, link and
// protection kept, so LoadContent can use it on stored formats.
QTextCharFormat WithoutPicture(QTextCharFormat f) {
    if (f.isImageFormat() || f.hasProperty(kObjectIdProperty)) {
        QTextCharFormat plain;
        if (f.hasProperty(QTextFormat::ForegroundBrush)) plain.setForeground(f.foreground());
        return plain;
    }
    return f;
}

// Must know every property that marks an effect in WithoutEffects: ClearTypingEffects cleans the
// typing format only when this answers true.
bool HasEffects(const QTextCharFormat& f) {
    return f.isImageFormat() || f.hasProperty(kObjectIdProperty) || f.hasProperty(kHiddenProperty) ||
           f.isAnchor() || f.hasProperty(kProtectedProperty);
}

// Shared by all controls of the process, so an id stays unique when content moves from one control
// to another. Counting starts at 1, as ScanObjects reads 0 for a picture without an id.
std::atomic<std::uint64_t> nextObjectId{1};

} // namespace

std::uint64_t NewObjectId() { return nextObjectId.fetch_add(1); }

// Red is the lowest byte: 0x3264C8 is red 200, green 100, blue 50.
QColor QColorFromColourValue(ColourValue colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Alpha is left out, which is why hidden text, drawn fully transparent, still reports its real
// colour.
ColourValue ColourValueFromQColor(const QColor& colour) {
    return static_cast<ColourValue>(colour.red()) | (static_cast<ColourValue>(colour.green()) << 8) |
           (static_cast<ColourValue>(colour.blue()) << 16);
}

RichTextControl::RichTextControl(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // Undo could bring back a picture whose entry is gone; the chat text
    // has no undo.
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    SetFontColour(0);
    SetBackgroundColour(0xFFFFFF);
    connect(document(), &QTextDocument::contentsChange, this, &RichTextControl::HandleContentsChange);
    UpdateSelectionPalette();
}

RichTextControl::~RichTextControl() {
    // The document goes with the widget; its last changes report nothing.
    bulkChange_ = true;
    OnObjectInserting = nullptr;
    OnObjectDeleted = nullptr;
}

// Qt counts a closing paragraph separator that is not part of the text, so an empty document has a
// count of 1 and a length of 0.
int RichTextControl::TextLength() const { return document()->characterCount() - 1; }

// Each break between two blocks takes one position but two characters as "\r\n". Two lines "ab"
// and "cd" have length 5 here and 6 with both characters counted.
int RichTextControl::TextLengthCrLf() const { return TextLength() + document()->blockCount() - 1; }

std::string RichTextControl::Text() const { return TextRange(0, TextLength()); }

// A range that reaches outside the text is cut to it, and a negative length counts as 0. Breaks
// come out as a single '\r', so byte i of the result belongs to position from + i.
std::string RichTextControl::TextRange(int from, int length) const {
    const int total = TextLength();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    std::string out;
    out.reserve(static_cast<size_t>(end - from));
    int pos = from;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && pos < end; b = b.next()) {
        const int blockStart = b.position();
        const QString t = b.text();
        // When the range starts on a line break, i begins at t.size(), the loop does nothing and
        // only the break is written below.
        for (int i = pos - blockStart; i < t.size() && blockStart + i < end; ++i) out.push_back(UnitToCp1251(t[i]));
        pos = blockStart + static_cast<int>(t.size());
        if (pos < end) {
            out.push_back('\r');
            ++pos;
        }
    }
    return out;
}

// Returns a document position, or -1 for an empty needle, an empty range or no match. A negative
// `to`, or one past the end, means the end of the text.
int RichTextControl::Find(std::string_view what, int from, int to) const {
    if (what.empty()) return -1;
    const int total = TextLength();
    if (to < 0 || to > total) to = total;
    from = std::max(from, 0);
    if (from >= to) return -1;
    // The search by blocks cannot see across a line break, so a needle with one is looked for in
    // the converted range, where breaks are a single '\r'.
    if (what.find_first_of("\r\n") != std::string_view::npos) {
        const std::string range = TextRange(from, to - from);
        const size_t i = range.find(what);
        return i == std::string::npos ? -1 : from + static_cast<int>(i);
    }
    const QString needle = FromCp1251(what);
    QTextBlock b = StartBlock(from);
    // Nothing is left to search in this block, and the cache would be filled for it in vain.
    if (b.isValid() && from == b.position() + b.length() - 1) b = b.next();  // from a line break on
    for (bool first = true; b.isValid() && b.position() < to; b = b.next(), first = false) {
        // Only the first block goes through the cache. The blocks after it are read directly, so a
        // long search does not push out the line that the next search may start in.
        const QString& t = first ? BlockText(b) : b.text();
        // In the blocks after the first, from lies before the block and the search begins at 0.
        const int i = static_cast<int>(t.indexOf(needle, std::max(0, from - b.position()), Qt::CaseSensitive));
        if (i >= 0) {
            const int p = b.position() + i;
            // The first match in a block also ends first, so once it reaches past `to` no later
            // one can fit and the search is over.
            return p + needle.size() <= to ? p : -1;
        }
    }
    return -1;
}

// The block that holds a position; the last one looked up is kept until
// the text changes, since the passes search the same line many times.
QTextBlock RichTextControl::StartBlock(int position) const {
    // The version is compared before the block is used, because after a change of text the stored
    // position may belong to another line.
    if (findCache_.version == textVersion_ && findCache_.block.isValid() && position >= findCache_.position &&
        position < findCache_.position + findCache_.block.length())
        return findCache_.block;
    return document()->findBlock(position);
}

// The reference points into the cache and holds until a call for another block or after a change
// of text. Callers read it at once and do not keep it.
const QString& RichTextControl::BlockText(const QTextBlock& block) const {
    if (findCache_.version != textVersion_ || findCache_.block != block) {
        findCache_.version = textVersion_;
        findCache_.block = block;
        findCache_.position = block.position();
        findCache_.text = block.text();
    }
    return findCache_.text;
}

int RichTextControl::SelStart() const { return textCursor().selectionStart(); }

int RichTextControl::SelLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// The common way to turn a range into a cursor: it is cut to the text, and a negative length gives
// no selection. The editing methods test hasSelection for that case, and the caret stands at the
// range's end.
QTextCursor RichTextControl::RangeCursor(int from, int length) const {
    const int total = TextLength();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c;
}

void RichTextControl::SetSelection(int start, int length, bool scrollIntoView) {
    const QTextCursor c = RangeCursor(start, length);
    if (scrollIntoView) {
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    // setTextCursor scrolls to the caret by itself, so both bars are noted before it and put back
    // after it.
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    setTextCursor(c);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

QTextCharFormat RichTextControl::InsertFormatAt(const QTextCursor& cursor) const {
    return WithoutEffects(cursor.charFormat());
}

void RichTextControl::InsertPlain(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format) {
    cursor.insertText(PlainForDocument(text), format);
}

void RichTextControl::ReplaceSelection(std::string_view text) {
    QTextCursor c = textCursor();
    // Start, length and format are read before the insertion, which moves the cursor and ends the
    // selection.
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    const QTextCharFormat f = InsertFormatAt(c);
    // While this is above zero HandleContentsChange leaves the picture list alone. The change is
    // reported once, by the ObjectsReplaced call below, without a scan of the document.
    ++ownEdit_;
    InsertPlain(c, text, f);
    --ownEdit_;
    // The added length is measured in the document, not taken from text: "a\r\nb" has four bytes
    // but adds three positions.
    ObjectsReplaced(start, removed, c.position() - start, {});
    setTextCursor(c);
}

std::uint64_t RichTextControl::ReplaceSelectionWithPicture(const QString& resourceKey, const QImage& image) {
    const QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const std::uint64_t id = ReplaceRangeWithPicture(start, c.selectionEnd() - start, resourceKey, image);
    QTextCursor after(document());
    // The picture takes one position, so the caret goes right behind it.
    after.setPosition(std::min(start + 1, TextLength()));
    setTextCursor(after);
    return id;
}

std::uint64_t RichTextControl::ReplaceRangeWithPicture(int from, int length, const QString& resourceKey,
                                                       const QImage& image) {
    const QUrl name(QStringLiteral("kelvo-smiley:") + resourceKey);
    // The image is stored in the document under this name, where drawing finds it, since
    // loadResource supplies nothing. LoadContent accepts only names with the same scheme.
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat f;
    f.setName(name.toString());
    f.setWidth(image.width());
    f.setHeight(image.height());
    const std::uint64_t id = NewObjectId();
    // As text: the document hashes formats by a string's value, but by the
    // type alone for 64-bit numbers, which would make every picture's
    // format collide with every other's.
    f.setProperty(kObjectIdProperty, QString::number(id));
    QTextCursor c = RangeCursor(from, length);
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    // Read before the insertion, while the first replaced character is still there.
    const QTextCharFormat replaced = FormatAt(document(), start);
    // CharColour can then answer for the picture's position, and the colour survives when
    // WithoutEffects or WithoutPicture turns the format back into one for text.
    if (replaced.foreground().style() != Qt::NoBrush) f.setForeground(replaced.foreground());
    if (replaced.isAnchor()) {  // a picture inside a link belongs to it
        f.setAnchor(true);
        f.setAnchorHref(replaced.anchorHref());
    }
    ++ownEdit_;
    c.insertImage(f);
    --ownEdit_;
    ObjectsReplaced(start, removed, 1, {EmbeddedObject{start, id}});
    return id;
}

void RichTextControl::DeleteRange(int from, int length) {
    QTextCursor c = RangeCursor(from, length);
    // An empty range changes nothing and must not be reported as a change.
    if (!c.hasSelection()) return;
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    ++ownEdit_;
    c.removeSelectedText();
    --ownEdit_;
    ObjectsReplaced(start, removed, 0, {});
}

// Batches may be nested, and only the outermost one opens an edit block. The cursor is a member
// because the block has to be closed on it in EndBatch.
void RichTextControl::BeginBatch() {
    if (batchDepth_++ > 0) return;
    batchCursor_ = QTextCursor(document());
    batchCursor_.beginEditBlock();
}

void RichTextControl::EndBatch() {
    // A call without an open batch is ignored, so the depth never falls below zero.
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    // The document tells of the whole batch at once when the block closes, at a time when ownEdit_
    // is back at zero. Each edit has already reported its pictures, so the flag stops a second
    // count.
    batchClosing_ = true;
    batchCursor_.endEditBlock();
    batchClosing_ = false;
}

// Returns the number of the first added line. The text is written in the font colour and takes no
// format from the line above.
int RichTextControl::AppendLine(std::string_view text) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(fontColour_));
    const int start = TextLength();
    ++ownEdit_;
    // An empty document already has one block, so the first text goes into that and no blank line
    // stays above it.
    if (start > 0) c.insertBlock(QTextBlockFormat(), f);
    // Read before the insertion, since text may itself hold line breaks and move the cursor
    // further down.
    const int line = c.blockNumber();
    InsertPlain(c, text, f);
    --ownEdit_;
    // Starts at the old end of the text, so the break that opened the new line is counted in the
    // added length.
    ObjectsReplaced(start, 0, c.position() - start, {});
    return line;
}

void RichTextControl::Clear() {
    // Each picture is paired with its index in the old list, which OnObjectDeleted needs after the
    // list is gone.
    std::vector<std::pair<EmbeddedObject, int>> before;
    before.reserve(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) before.emplace_back(objects_[i], static_cast<int>(i));
    bulkChange_ = true;
    ++changeCount_;
    ++textVersion_;
    document()->clear();
    objects_.clear();
    bulkChange_ = false;
    // Clearing also loses the typing format, so the colour for the next typed text is set again.
    QTextCharFormat typing;
    typing.setForeground(QColorFromColourValue(fontColour_));
    setCurrentCharFormat(typing);
    // Comes last, so a handler that asks the control finds the document and the list both empty.
    ReportChanges(before, {});
}

// Merging adds or replaces properties but cannot take one away. Removing an effect goes through
// SetRangeFormat with a complete format. Neither moves a character, so the picture list needs no
// report.
void RichTextControl::MergeRange(int from, int length, const QTextCharFormat& format) {
    QTextCursor c = RangeCursor(from, length);
    if (!c.hasSelection()) return;
    ++ownEdit_;
    c.mergeCharFormat(format);
    --ownEdit_;
}

void RichTextControl::SetRangeFormat(int from, int length, const QTextCharFormat& format) {
    QTextCursor c = RangeCursor(from, length);
    if (!c.hasSelection()) return;
    ++ownEdit_;
    c.setCharFormat(format);
    --ownEdit_;
}

// With a selection its first character decides; without one it is the colour typing would use.
// Text without a colour of its own counts as having the font colour.
ColourValue RichTextControl::SelColour() const {
    const QTextCursor c = textCursor();
    return c.hasSelection() ? CharColour(c.selectionStart())
                            : ColourValueFromQColor(c.charFormat().foreground().style() == Qt::NoBrush
                                                        ? QColorFromColourValue(fontColour_)
                                                        : c.charFormat().foreground().color());
}

void RichTextControl::SetSelColour(ColourValue colour) {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        SetTypingColour(colour);
        return;
    }
    SetRangeColour(c.selectionStart(), c.selectionEnd() - c.selectionStart(), colour);
}

void RichTextControl::SetSelHidden(bool hidden) { SetRangeHidden(SelStart(), SelLength(), hidden); }
void RichTextControl::SetSelLink(bool link) { SetRangeLink(SelStart(), SelLength(), link); }

void RichTextControl::SetSelProtected(bool isProtected) {
    if (SelLength() == 0 && !isProtected) {
        // An empty selection: what is typed next is not protected.
        QTextCharFormat f = currentCharFormat();
        // The format is set only when it really changes, and its other properties stay.
        if (f.hasProperty(kProtectedProperty)) {
            f.clearProperty(kProtectedProperty);
            setCurrentCharFormat(f);
        }
        return;
    }
    SetRangeProtected(SelStart(), SelLength(), isProtected);
}

void RichTextControl::SetRangeColour(int from, int length, ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(colour));
    MergeRange(from, length, f);
    // The merge has just given hidden text an opaque colour too and so made it visible. This step
    // makes it transparent again.
    RecolourHidden(from, length);
}

// Hidden text keeps its colour (the conversions read it) but is drawn
// fully transparent.
void RichTextControl::RecolourHidden(int from, int length) {
    // Collected first and changed afterwards, because each merge alters the fragments that the
    // walk runs over.
    std::vector<std::pair<std::pair<int, int>, QColor>> hidden;
    ForEachFragment(document(), from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (!f.hasProperty(kHiddenProperty)) return;
        QColor c = f.foreground().style() == Qt::NoBrush ? QColorFromColourValue(fontColour_) : f.foreground().color();
        // Already transparent pieces are left alone, which saves an edit for each of them.
        if (c.alpha() == 0) return;
        c.setAlpha(0);
        hidden.push_back({{s, e}, c});
    });
    for (const auto& [range, colour] : hidden) {
        QTextCharFormat f;
        f.setForeground(colour);
        MergeRange(range.first, range.second - range.first, f);
    }
}

void RichTextControl::SetRangeHidden(int from, int length, bool hidden) {
    if (hidden) {
        QTextCharFormat f;
        f.setProperty(kHiddenProperty, true);
        // One pixel high, squeezed, and with a spacing of -1, the text takes up next to no room,
        // yet it stays in the document and the positions after it do not shift.
        f.setProperty(QTextFormat::FontPixelSize, 1);
        f.setFontStretch(1);
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(-1);
        MergeRange(from, length, f);
        RecolourHidden(from, length);
        return;
    }
    // The opposite of the branch above. Each hidden piece gets its own complete format, so
    // differences in colour, link or protection between the pieces are kept.
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> pieces;
    ForEachFragment(document(), from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (!f.hasProperty(kHiddenProperty)) return;
        QTextCharFormat g = f;
        g.clearProperty(kHiddenProperty);
        g.clearProperty(QTextFormat::FontPixelSize);
        g.clearProperty(QTextFormat::FontStretch);
        g.clearProperty(QTextFormat::FontLetterSpacingType);
        g.clearProperty(QTextFormat::FontLetterSpacing);
        if (g.hasProperty(QTextFormat::ForegroundBrush)) {
            QColor c = g.foreground().color();
            c.setAlpha(255);
            g.setForeground(c);
        }
        pieces.push_back({{s, e}, g});
    });
    for (const auto& [range, format] : pieces) SetRangeFormat(range.first, range.second - range.first, format);
}

void RichTextControl::SetRangeLink(int from, int length, bool link) {
    if (link) {
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("kelvo-link"));  // the text is read at the click
        f.setFontUnderline(true);
        MergeRange(from, length, f);
        return;
    }
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> pieces;
    ForEachFragment(document(), from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        // Only links are touched, so underlined text that is no link keeps its line.
        if (!f.isAnchor()) return;
        QTextCharFormat g = f;
        g.clearProperty(QTextFormat::IsAnchor);
        g.clearProperty(QTextFormat::AnchorHref);
        g.clearProperty(QTextFormat::TextUnderlineStyle);
        g.clearProperty(QTextFormat::FontUnderline);
        pieces.push_back({{s, e}, g});
    });
    for (const auto& [range, format] : pieces) SetRangeFormat(range.first, range.second - range.first, format);
}

void RichTextControl::SetRangeProtected(int from, int length, bool isProtected) {
    if (isProtected) {
        QTextCharFormat f;
        f.setProperty(kProtectedProperty, true);
        MergeRange(from, length, f);
        return;
    }
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> pieces;
    ForEachFragment(document(), from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        // Unprotected pieces are passed over, so a range may mix both kinds.
        if (!f.hasProperty(kProtectedProperty)) return;
        QTextCharFormat g = f;
        g.clearProperty(kProtectedProperty);
        pieces.push_back({{s, e}, g});
    });
    for (const auto& [range, format] : pieces) SetRangeFormat(range.first, range.second - range.first, format);
}

ColourValue RichTextControl::CharColour(int position) const {
    const QTextCharFormat f = FormatAt(document(), position);
    // No brush means the character has no colour of its own and follows the font colour, also when
    // that is changed later.
    if (f.foreground().style() == Qt::NoBrush) return fontColour_;
    return ColourValueFromQColor(f.foreground().color());
}

// One walk over the fragments gives the colours of a whole range, entry i for position from + i.
// Line breaks are in no fragment, so they keep the font colour that the list is filled with.
std::vector<ColourValue> RichTextControl::CharColours(int from, int length) const {
    const int total = TextLength();
    from = std::clamp(from, 0, total);
    const int end = std::clamp(from + std::max(length, 0), from, total);
    std::vector<ColourValue> out(static_cast<size_t>(end - from), fontColour_);
    ForEachFragment(document(), from, end, [&](int s, int e, const QTextCharFormat& f) {
        if (f.foreground().style() == Qt::NoBrush) return;
        const ColourValue c = ColourValueFromQColor(f.foreground().color());
        std::fill(out.begin() + (s - from), out.begin() + (e - from), c);
    });
    return out;
}

bool RichTextControl::CharHidden(int position) const {
    return FormatAt(document(), position).hasProperty(kHiddenProperty);
}

bool RichTextControl::CharProtected(int position) const {
    return FormatAt(document(), position).hasProperty(kProtectedProperty);
}

// A link's text is read when it is asked for, so it shows the link as it
// is now (a picture in it reads as "?").
std::string RichTextControl::LinkAt(int position) const {
    // A link is the unbroken run of link characters around the position, found by stepping
    // outwards in both directions. For a link on positions 5 to 7, each of these gives the same
    // text, and 8 gives an empty one.
    const int total = TextLength();
    if (position < 0 || position >= total || !FormatAt(document(), position).isAnchor()) return {};
    int start = position, end = position + 1;
    while (start > 0 && FormatAt(document(), start - 1).isAnchor()) --start;
    while (end < total && FormatAt(document(), end).isAnchor()) ++end;
    return TextRange(start, end - start);
}

bool RichTextControl::HasProtectedText(int from, int length) const {
    bool found = false;
    ForEachFragment(document(), from, from + length, [&](int, int, const QTextCharFormat& f) {
        if (f.hasProperty(kProtectedProperty)) found = true;
    });
    if (found) return true;
    // Line breaks are in no fragment: a Delete before a protected one would
    // join the quote to the line above.
    const int end = from + length;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < end; b = b.next()) {
        const int separator = b.position() + b.length() - 1;
        // The last block's separator is not part of the text and is passed over. For the others
        // CharProtected reads the format of the following block, where the break's protection is
        // kept.
        if (separator >= from && separator < end && b.next().isValid() && CharProtected(separator)) return true;
    }
    return false;
}

// The number of pictures at or before the position, which is also the index of the first one after
// it. With pictures at 2, 5 and 9, position 5 gives 2.
int RichTextControl::ObjectIndexAfter(int position) const {
    const auto it = std::upper_bound(objects_.begin(), objects_.end(), position,
                                     [](int p, const EmbeddedObject& o) { return p < o.Position; });
    return static_cast<int>(it - objects_.begin());
}

std::vector<EmbeddedObject> RichTextControl::ScanObjects() const { return ScanObjects(0, TextLength()); }

// Reads the document itself and not objects_. The result is ordered by position, as the walk goes
// forward, and ObjectsReplaced depends on that order.
std::vector<EmbeddedObject> RichTextControl::ScanObjects(int from, int length) const {
    std::vector<EmbeddedObject> found;
    ForEachFragment(document(), from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (!f.isImageFormat()) return;
        const std::uint64_t id = f.property(kObjectIdProperty).toString().toULongLong();
        // Neighbouring characters with equal formats share one fragment, so each position in it
        // counts as a picture.
        for (int p = s; p < e; ++p) found.push_back({p, id});
    });
    return found;
}

// Keeps the picture list in step with the document after every change:
// the pictures in the replaced range leave, those in the new range arrive,
// the ones after it move. A picture found on both sides (a change of
// format) neither leaves nor arrives.
void RichTextControl::HandleContentsChange(int position, int removed, int added) {
    ++changeCount_;
    ++textVersion_;
    // In these three cases the list is handled elsewhere: Clear and LoadContent rebuild it, an own
    // edit reports itself, and a batch's edits were reported one by one.
    if (bulkChange_ || ownEdit_ > 0 || batchClosing_) return;
    ObjectsReplaced(position, removed, added, ScanObjects(position, added));
}

// Replaces the part of the list that lies in the changed range. With pictures at 2, 5 and 9,
// position 4, 3 removed and 1 added, the one at 5 leaves and the one at 9 moves to 7. Positions in
// fresh are those after the change, and fresh must be sorted.
void RichTextControl::ObjectsReplaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh) {
    // Raised here as well, because inside a batch the document's own signal comes only at the end,
    // and a Find before that would use an outdated line.
    ++textVersion_;
    auto byPosition = [](const EmbeddedObject& o, int p) { return o.Position < p; };
    const auto first = std::lower_bound(objects_.begin(), objects_.end(), position, byPosition);
    const auto last = std::lower_bound(first, objects_.end(), position + removed, byPosition);
    const int firstIndex = static_cast<int>(first - objects_.begin());
    // Indexes are those before the erase, as the receiver of OnObjectDeleted still has the old
    // list.
    std::vector<std::pair<EmbeddedObject, int>> before;
    for (auto it = first; it != last; ++it)
        before.emplace_back(*it, firstIndex + static_cast<int>(it - first));
    objects_.erase(first, last);
    const int delta = added - removed;
    if (delta != 0)
        for (size_t i = static_cast<size_t>(firstIndex); i < objects_.size(); ++i) objects_[i].Position += delta;
    objects_.insert(objects_.begin() + firstIndex, fresh.begin(), fresh.end());
    ReportChanges(before, fresh);
}

// Called when objects_ is already up to date. Pictures are matched by id, so one that only moved
// or changed its format within the range is not reported.
void RichTextControl::ReportChanges(const std::vector<std::pair<EmbeddedObject, int>>& before,
                                    const std::vector<EmbeddedObject>& after) {
    if (before.empty() && after.empty()) return;
    std::unordered_set<std::uint64_t> afterIds;
    for (const auto& o : after) afterIds.insert(o.Id);
    std::unordered_set<std::uint64_t> beforeIds;
    for (const auto& [o, index] : before) beforeIds.insert(o.Id);
    // From the highest index down, so a handler that removes entries from a list of its own by
    // index does not shift those still to come.
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        if (!afterIds.count(it->first.Id) && OnObjectDeleted) OnObjectDeleted(it->first.Id, it->second);
    for (const auto& o : after)
        if (!beforeIds.count(o.Id) && OnObjectInserting) OnObjectInserting(o.Id);
}

void RichTextControl::SetReadOnlyView(bool readOnly) {
    setReadOnly(readOnly);
    // setReadOnly chooses interaction flags of its own, so these are set after it. Links stay
    // clickable in both modes.
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                Qt::LinksAccessibleByMouse);
    else
        setTextInteractionFlags(Qt::TextEditorInteraction | Qt::LinksAccessibleByMouse);
}

void RichTextControl::SetHideSelection(bool hide) {
    hideSelection_ = hide;
    UpdateSelectionPalette();
}

// Hiding the selection means: not drawn while the control has no focus.
void RichTextControl::UpdateSelectionPalette() {
    QPalette p = palette();
    if (hideSelection_) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        // With the highlight transparent the selected text stands on the normal background, so it
        // needs the normal text colour to be readable.
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    } else {
        // Otherwise the inactive colours copy the active ones, and the selection looks the same
        // with and without focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

ColourValue RichTextControl::BackgroundColour() const {
    return ColourValueFromQColor(palette().color(QPalette::Active, QPalette::Base));
}

void RichTextControl::SetBackgroundColour(ColourValue colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, QColorFromColourValue(colour));
    setPalette(p);
}

// Also changes what CharColour and SelColour report for text without a colour of its own. Text
// that was given a colour keeps it.
void RichTextControl::SetFontColour(ColourValue colour) {
    fontColour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, QColorFromColourValue(colour));
    setPalette(p);
    // The inactive selection colour may be a copy of the text colour, so it has to be worked out
    // again.
    UpdateSelectionPalette();
}

// Merged into the typing format, so protection and other properties of the caret's place stay.
void RichTextControl::SetTypingColour(ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(colour));
    mergeCurrentCharFormat(f);
}

void RichTextControl::SetWordWrap(bool wrap) { setLineWrapMode(wrap ? WidgetWidth : NoWrap); }

// A plain switch and not a counter: one call with false ends the pause, however many calls with
// true came before.
void RichTextControl::SuspendRedraw(bool suspend) {
    redrawSuspended_ = suspend;
    viewport()->setUpdatesEnabled(!suspend);
    if (!suspend) viewport()->update();
}

void RichTextControl::ScrollCaretIntoView() { ensureCursorVisible(); }

// Content buffer: magic, version; the images the pictures use (name,
// image); the character formats used (each once); then the text block by
// block: the format of the line break before the block, and its pieces as
// (format number, text).
QByteArray RichTextControl::SaveContent() const {
    const QTextDocument* doc = document();
    // The document's own indexes have gaps, so formats are numbered anew in the order they are
    // first met: indexes 7, 3, 7 become 0, 1, 0.
    std::map<int, quint32> local;  // the document's format index -> number in the buffer
    std::vector<int> used;
    std::set<QString> names;
    const auto number = [&](int index) {
        // emplace keeps an entry that is already there, and fresh then tells that the format needs
        // no second place in used.
        const auto [it, fresh] = local.emplace(index, static_cast<quint32>(used.size()));
        if (fresh) used.push_back(index);
        return it->second;
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        number(b.charFormatIndex());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            number(fr.charFormatIndex());
            if (fr.charFormat().isImageFormat()) names.insert(fr.charFormat().toImageFormat().name());
        }
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Both sides fix the same stream version, so a buffer does not depend on the Qt version that
    // wrote it.
    s.setVersion(QDataStream::Qt_6_4);
    s << kContentMagic << kContentVersion;
    s << static_cast<quint32>(names.size());
    for (const QString& n : names) s << n << doc->resource(QTextDocument::ImageResource, QUrl(n)).value<QImage>();
    const QList<QTextFormat> formats = doc->allFormats();
    s << static_cast<quint32>(used.size());
    for (int index : used) s << formats.value(index);
    s << static_cast<quint32>(doc->blockCount());
    // Walks the document as the first pass did, so every format met here already has its number in
    // local.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Written ahead of the pieces, because the reader needs the count to know where the next
        // block begins.
        quint32 count = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) ++count;
        s << local[b.charFormatIndex()] << count;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            s << local[fr.charFormatIndex()] << fr.text();
        }
    }
    return out;
}

// Replaces the whole content. An empty buffer is valid and gives an empty document; a buffer that
// cannot be read gives false and an empty document, never half of the content. Either way the list
// is rebuilt and the changes are reported.
bool RichTextControl::LoadContent(const QByteArray& buffer) {
    std::vector<std::pair<EmbeddedObject, int>> before;
    for (size_t i = 0; i < objects_.size(); ++i) before.emplace_back(objects_[i], static_cast<int>(i));
    bulkChange_ = true;
    ++changeCount_;
    ++textVersion_;
    document()->clear();
    bool ok = true;
    if (!buffer.isEmpty()) {
        QDataStream s(buffer);
        s.setVersion(QDataStream::Qt_6_4);
        quint32 magic = 0;
        quint16 version = 0;
        s >> magic >> version;
        ok = s.status() == QDataStream::Ok && magic == kContentMagic && version == kContentVersion;
        // A count can never exceed the bytes left to hold its items.
        const auto fits = [&](quint32 n) {
            return s.status() == QDataStream::Ok && n <= static_cast<quint32>(buffer.size());
        };
        quint32 images = 0;
        if (ok) s >> images;
        ok = ok && fits(images);
        std::set<QString> known;
        for (quint32 i = 0; ok && i < images; ++i) {
            QString name;
            QImage image;
            s >> name >> image;
            ok = s.status() == QDataStream::Ok && QUrl(name).scheme() == QStringLiteral("kelvo-smiley");
            if (ok) {
                document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
                known.insert(name);
            }
        }
        quint32 formatCount = 0;
        if (ok) s >> formatCount;
        ok = ok && fits(formatCount);
        std::vector<QTextCharFormat> formats;
        for (quint32 i = 0; ok && i < formatCount; ++i) {
            QTextFormat f;
            s >> f;
            ok = s.status() == QDataStream::Ok;
            QTextCharFormat cf = f.toCharFormat();
            // Only pictures whose image came with the content.
            if (cf.isImageFormat() && !known.count(cf.toImageFormat().name())) cf = WithoutPicture(cf);
            // The id marks a picture for HasEffects and WithoutEffects, so a format for text must
            // not carry one.
            if (!cf.isImageFormat()) cf.clearProperty(kObjectIdProperty);
            formats.push_back(cf);
        }
        // A number outside the table turns valid to false, and it stays false. The shared empty
        // format only gives the caller something to refer to until it tests the flag.
        const auto format = [&](quint32 n, bool& valid) -> const QTextCharFormat& {
            static const QTextCharFormat none;
            valid = valid && n < formats.size();
            return valid ? formats[n] : none;
        };
        quint32 blocks = 0;
        if (ok) s >> blocks;
        ok = ok && fits(blocks);
        QTextCursor c(document());
        c.beginEditBlock();  // laid out once, at the end
        for (quint32 b = 0; ok && b < blocks; ++b) {
            quint32 lineBreak = 0, pieces = 0;
            s >> lineBreak >> pieces;
            ok = fits(pieces);
            const QTextCharFormat& breakFormat = format(lineBreak, ok);
            // A cleared document already has its first block, so breaks are inserted from the
            // second block on. A document of three blocks gets two.
            if (ok && b > 0) c.insertBlock(QTextBlockFormat(), WithoutPicture(breakFormat));
            for (quint32 i = 0; ok && i < pieces; ++i) {
                quint32 n = 0;
                QString text;
                s >> n >> text;
                ok = s.status() == QDataStream::Ok;
                const QTextCharFormat& f = format(n, ok);
                if (!ok) break;
                if (f.isImageFormat()) {
                    // Equal neighbouring pictures were saved as one piece, with one character for
                    // each, so the text's length is the number of pictures to insert.
                    for (qsizetype k = 0; k < text.size(); ++k) c.insertImage(f.toImageFormat());
                } else {
                    // In the document this character stands for a picture, so ordinary text must
                    // not bring one in.
                    text.remove(QChar(QChar::ObjectReplacementCharacter));
                    c.insertText(text, f);
                }
            }
        }
        // Reached after a failure as well, since an edit block left open would hold back the
        // layout and every later change signal.
        c.endEditBlock();
        if (!ok) document()->clear();
    }
    // The changes above were not followed one by one, so the list is read from the finished
    // document.
    objects_ = ScanObjects(0, TextLength());
    bulkChange_ = false;
    QTextCursor start(document());
    setTextCursor(start);
    // Pictures whose ids are in both the old and the new content count as kept, so loading a
    // control's own saved content reports neither a loss nor an arrival for them.
    ReportChanges(before, objects_);
    return ok;
}

void RichTextControl::ClearTypingEffects() {
    const QTextCharFormat f = currentCharFormat();
    if (HasEffects(f)) setCurrentCharFormat(WithoutEffects(f));
}

// Decides whether the user may change [start, end). An empty range and one without protected text
// pass at once. Otherwise OnProtectChange has the say, and without a handler the change is
// refused.
bool RichTextControl::UserChangeAllowed(int start, int end, bool fromDeleteKey) {
    if (start >= end || !HasProtectedText(start, end - start)) return true;
    return OnProtectChange ? OnProtectChange(start, end, fromDeleteKey) : false;
}

// Works out which range the key would remove or replace, asks UserChangeAllowed about it, and only
// then leaves the work to QTextEdit. A new key that deletes text needs a branch here, or it would
// get past the protection. Pasting is not among them, because insertFromMimeData asks for itself.
void RichTextControl::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !wantReturns_) {
        // An ignored key goes on to the parent widget, so a window can use Enter for itself.
        event->ignore();
        return;
    }
    QTextCursor c = textCursor();
    int start = c.selectionStart();
    int end = c.selectionEnd();
    const bool deleteKey = event->key() == Qt::Key_Delete;
    bool removes = false;
    bool inserts = false;
    if (event->matches(QKeySequence::Cut)) {
        removes = true;
    } else if (event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)) {
        removes = true;
        if (start == end) {
            // The word is measured with a copy, so the visible caret stays where it is if the
            // change is refused.
            QTextCursor w = c;
            w.movePosition(event->matches(QKeySequence::DeleteEndOfWord) ? QTextCursor::NextWord
                                                                         : QTextCursor::PreviousWord,
                           QTextCursor::KeepAnchor);
            start = w.selectionStart();
            end = w.selectionEnd();
        }
    } else if (deleteKey || event->key() == Qt::Key_Backspace) {
        removes = true;
        if (start == end) {
            // Without a selection the key removes one character, after the caret for Delete and
            // before it for Backspace. At the ends of the text the range stays empty and is
            // allowed.
            if (deleteKey) end = std::min(end + 1, TextLength());
            else start = std::max(start - 1, 0);
        }
    } else if (enter || (!event->text().isEmpty() && event->text().at(0).isPrint()) ||
               event->key() == Qt::Key_Tab) {
        inserts = true;
    }
    if ((removes || inserts) && !UserChangeAllowed(start, end, deleteKey)) {
        // Accepted although nothing happens, so the refused key is not passed on to the parent.
        event->accept();
        return;
    }
    if (inserts) {
        if (c.hasSelection()) {
            // The selection goes first, so the typing format is the one of the place that remains.
            // ClearTypingEffects then cleans it, and the typed character takes on no link, hiding
            // or protection.
            c.removeSelectedText();
            setTextCursor(c);
        }
        ClearTypingEffects();
    }
    QTextEdit::keyPressEvent(event);
}

// Text is not dragged about inside the control: a move would delete its
// source past the protection of received text.
void RichTextControl::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) {
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void RichTextControl::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void RichTextControl::dropEvent(QDropEvent* event) {
    if (event->source() == this) {
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
}

void RichTextControl::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    // A release that ends with selected text was a drag and not a click on a link.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection()) return;
    const QPoint at = event->position().toPoint();
    if (anchorAt(at).isEmpty() || !OnLinkClick) return;
    // The cursor's position lies between two characters and may be on either side of the one
    // clicked. For a link on positions 5 to 7, a click on the right half of the last character
    // gives 8, where no link is found, and 7 is tried next.
    const int between = cursorForPosition(at).position();
    for (int position : {between, between - 1}) {
        const std::string link = LinkAt(position);
        if (!link.empty()) {
            OnLinkClick(link);
            return;
        }
    }
}

void RichTextControl::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    UpdateSelectionPalette();
}

void RichTextControl::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    UpdateSelectionPalette();
}

bool RichTextControl::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

// Pasted and dropped text arrives as plain text only.
void RichTextControl::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source->hasText()) return;
    QTextCursor c = textCursor();
    // The selection is what the text will replace, so it is asked about before anything is
    // removed.
    if (!UserChangeAllowed(c.selectionStart(), c.selectionEnd(), false)) return;
    QString text = source->text();
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    // No ownEdit_ here: pictures in the replaced selection leave the list through
    // HandleContentsChange, as with typed changes.
    c.removeSelectedText();
    // The format is taken after the removal, from the place the text goes to, and cleaned of
    // effects so that text pasted behind a link or a quote does not become part of it.
    c.insertText(text, InsertFormatAt(c));
    setTextCursor(c);
}

// Nothing is ever loaded from outside: every picture's image is in the
// document already.
QVariant RichTextControl::loadResource(int, const QUrl&) { return QVariant(); }

} // namespace kelvo
