/*
 * Implements the chat text widget on top of QTextEdit, with pictures, links, hidden or protected
 * ranges and line marks all kept in the document itself. The program's edits run inside OwnEdit,
 * so HandleContentsChange leaves the picture list alone; an edit that changes text then updates
 * objects_ itself and passes the outcome to Report. A user's typing and pasting is first checked
 * by UserChangeAllowed and reaches the picture list through the contentsChange signal. Clear and
 * LoadContent set bulkChange_ and rebuild the list once at the end. A picture the program inserts
 * is put to Admit before it enters the document, and identity 0 means it was refused.
 */
#include "richtext/RichTextControl.h"

#include <QApplication>

#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <unordered_set>

#include "richtext/CharProperties.h"
#include "richtext/DocumentContent.h"

namespace kelvo {

using richtext::EmbeddedObjectList;

namespace {

// The key of a marked line, kept in its text block.
class LineMarkData : public QTextBlockUserData {
public:
    explicit LineMarkData(std::uint64_t key) : Key(key) {}
    std::uint64_t Key;
};

// Builds on the line's base format in a fixed order. The colour has to come before the hidden
// step, because an opaque colour set afterwards would make the hidden text visible again.
QTextCharFormat PieceFormat(const QTextCharFormat& base, const StyledPiece& piece) {
    QTextCharFormat f = base;
    if (piece.Colour) f.setForeground(QColorFromColourValue(*piece.Colour));
    if (piece.Hidden) {
        f.merge(richtext::HiddenEffect());
        // The colour keeps its red, green and blue and loses just its alpha: (200, 0, 0, 255)
        // becomes (200, 0, 0, 0).
        QColor c = f.foreground().color();
        c.setAlpha(0);
        f.setForeground(c);
    }
    if (piece.Link == StyledLink::Program) f.merge(richtext::LinkEffect());
    if (piece.Link == StyledLink::Address) f.merge(richtext::AddressLinkEffect());
    return f;
}

// Small drawings rather than glyphs, so that no font can lack them: a
// clock while sending, one grey tick when some recipients have it, a green
// tick when all have it, a red cross when it did not reach them.
void DrawLineMark(QPainter& painter, const QRectF& r, LineMarkKind kind) {
    // Paired with restore() at the end, so pen and antialiasing do not carry over to the next mark
    // drawn with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    // The stroke grows with the mark but stays visible on small ones: a 14 pixel mark gets 2.0, an
    // 8 pixel one would get 1.14 and is raised to 1.3.
    pen.setWidthF(std::max(1.3, r.width() / 7));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Maps fractions of the mark's box to painter coordinates, so the shapes scale with it: in a
    // box 14 wide starting at 100, x = 0.5 lands on 107.
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    const auto tick = [&] {
        QPainterPath path(at(0.12, 0.55));
        path.lineTo(at(0.40, 0.82));
        path.lineTo(at(0.90, 0.18));
        painter.drawPath(path);
    };
    switch (kind) {
    case LineMarkKind::Sending:
        pen.setColor(QColor(165, 165, 165));
        painter.setPen(pen);
        painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        painter.drawLine(at(0.5, 0.5), at(0.5, 0.24));
        painter.drawLine(at(0.5, 0.5), at(0.72, 0.5));
        break;
    case LineMarkKind::Partly:
        pen.setColor(QColor(128, 128, 128));
        painter.setPen(pen);
        tick();
        break;
    case LineMarkKind::Delivered:
        pen.setColor(QColor(30, 150, 50));
        painter.setPen(pen);
        tick();
        break;
    case LineMarkKind::NotDelivered:
        pen.setColor(QColor(210, 30, 30));
        painter.setPen(pen);
        painter.drawLine(at(0.18, 0.18), at(0.82, 0.82));
        painter.drawLine(at(0.82, 0.18), at(0.18, 0.82));
        break;
    case LineMarkKind::None:
        break;
    }
    painter.restore();
}

} // namespace

RichTextControl::RichTextControl(QWidget* parent)
    : QTextEdit(parent), text_(document()), formats_(document(), text_) {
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
    // The base class and its document are destroyed after this class's own members. With the
    // connection still in place, a late change could run HandleContentsChange on members that are
    // already gone.
    disconnect(document(), nullptr, this, nullptr);
    blockSignals(true);
}

template <class Edit>
void RichTextControl::OwnEdit(Edit&& edit) {
    // Counted now: inside an edit block the document reports it only at
    // the block's end.
    ++changeCount_;
    // A depth rather than a flag, so one own edit may run inside another. While it is above 0 the
    // change handler skips the picture list, which leaves the caller responsible for it. Outside a
    // batch the handler also raises changeCount_, so that number shows that something changed, not
    // how many edits were made.
    ++ownEdit_;
    edit();
    --ownEdit_;
}

int RichTextControl::SelStart() const { return textCursor().selectionStart(); }

int RichTextControl::SelLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void RichTextControl::SetSelection(int start, int length, bool scrollIntoView) {
    const QTextCursor c = text_.RangeCursor(start, length);
    if (scrollIntoView) {
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    // setTextCursor can scroll to the caret by itself, so both scroll positions are saved first
    // and put back afterwards.
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    setTextCursor(c);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

void RichTextControl::ReplaceSelection(std::string_view text) {
    QTextCursor c = textCursor();
    // Both values are read before the insertion moves the cursor. The added length comes from the
    // cursor afterwards, because the bytes of `text` and the document's characters need not match
    // in number. Replacing 5..8 with "ab" reports position 5, 3 removed, 2 added.
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    const QTextCharFormat f = richtext::WithoutEffects(c.charFormat());
    OwnEdit([&] { c.insertText(richtext::PlainForDocument(text), f); });
    ObjectsReplaced(start, removed, c.position() - start, {});
    setTextCursor(c);
}

// Returns the picture's identity, or 0 when it was refused, in which case text and selection stay
// as they were.
std::uint64_t RichTextControl::ReplaceSelectionWithPicture(const QString& resourceKey, const QImage& image,
                                                           std::string_view text) {
    const QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const std::uint64_t id = ReplaceRangeWithPicture(start, c.selectionEnd() - start, resourceKey, image, text);
    if (id == 0) return 0;
    QTextCursor after(document());
    // A picture takes one position, so the caret goes right behind it. The limit matters because
    // Report has already run outside handlers, which could have shortened the text.
    after.setPosition(std::min(start + 1, TextLength()));
    setTextCursor(after);
    return id;
}

std::pair<QTextImageFormat, std::uint64_t> RichTextControl::PictureFormat(const QString& resourceKey,
                                                                          const QImage& image,
                                                                          const std::string& standsFor,
                                                                          const QTextCharFormat& replaced) {
    // The same name serves as the image name in the format and as the key of the resource added
    // below. The two must agree, since loadResource supplies nothing for a name the document does
    // not know.
    const QUrl name(richtext::kPictureScheme + QChar(':') + resourceKey);
    QTextImageFormat f;
    f.setName(name.toString());
    f.setWidth(image.width());
    f.setHeight(image.height());
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle); // centred on the text, not standing on it
    f.setProperty(richtext::kPictureTextProperty, QByteArray(standsFor.data(), static_cast<qsizetype>(standsFor.size())));
    if (replaced.foreground().style() != Qt::NoBrush) f.setForeground(replaced.foreground());
    if (replaced.isAnchor()) {  // a picture inside a link belongs to it
        f.setAnchor(true);
        f.setAnchorHref(replaced.anchorHref());
    }
    // The identity of a picture dropped for good that looked the same, so
    // the document finds the format it has already.
    std::uint64_t id = 0;
    // Looked up before the identity is set on the format; PictureLook leaves the identity out, so
    // a dropped picture and a new one with equal properties give the same key.
    const auto free = freeIds_.find(PictureLook(f));
    if (free != freeIds_.end() && !free->second.empty()) id = free->second.back();
    if (id == 0) id = NewObjectId();
    // Asked before the identity leaves the pool and before the image is added to the document, so
    // a refusal keeps a pooled identity available and stores no image.
    if (!Admit(id)) return {f, 0};
    // True when the identity came from the pool and not from NewObjectId. Taking it out here keeps
    // it from being given to a second picture, and a list that runs empty is erased with its key.
    if (free != freeIds_.end() && !free->second.empty() && free->second.back() == id) {
        free->second.pop_back();
        if (free->second.empty()) freeIds_.erase(free);
    }
    f.setProperty(richtext::kObjectIdProperty, QString::number(id));
    document()->addResource(QTextDocument::ImageResource, name, image);
    return {f, id};
}

std::uint64_t RichTextControl::ReplaceRangeWithPicture(int from, int length, const QString& resourceKey,
                                                       const QImage& image, std::string_view text) {
    QTextCursor c = text_.RangeCursor(from, length);
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    // Must be read before the insertion: with no text given, the picture stands for exactly the
    // text it replaces, which is gone afterwards. The format at the start is fetched beforehand
    // for the same reason, as it supplies colour and link.
    const std::string standsFor = text.empty() ? text_.WrittenRange(start, removed) : std::string(text);
    const std::pair<QTextImageFormat, std::uint64_t> picture =
        PictureFormat(resourceKey, image, standsFor, richtext::FormatAt(document(), start));
    const std::uint64_t id = picture.second;
    if (id == 0) return 0;
    OwnEdit([&] { c.insertImage(picture.first); });
    // Asked before it went in: reported as arrived no more.
    const richtext::ObjectChanges changes = objects_.Replaced(start, removed, 1, {EmbeddedObject{start, id}});
    text_.Changed();
    Report({changes.Left, {}});
    return id;
}

void RichTextControl::DeleteRange(int from, int length) {
    QTextCursor c = text_.RangeCursor(from, length);
    if (!c.hasSelection()) return;
    // Measured while the selection still exists; after the removal both ends of the cursor
    // coincide and the length would read 0.
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    OwnEdit([&] { c.removeSelectedText(); });
    ObjectsReplaced(start, removed, 0, {});
}

// Deletes text that is gone for good. Unlike DeleteRange it first collects the identities of the
// pictures in the range for PictureFormat to use again, which relies on undo being off: nothing
// can bring the old pictures back beside the new ones.
void RichTextControl::DropRange(int from, int length) {
    QTextCursor c = text_.RangeCursor(from, length);
    if (!c.hasSelection()) return;
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    richtext::ForEachFragment(document(), start, end, [&](int s, int e, const QTextCharFormat& format) {
        if (!format.isImageFormat()) return;
        const std::uint64_t id = EmbeddedObjectList::IdOf(format);
        // A fragment of several pictures holds one identity only if they
        // are copies; those are never given out again.
        if (id != 0 && e - s == 1) freeIds_[PictureLook(format)].push_back(id);
    });
    // The line that becomes the first keeps its own mark and room for it.
    const QTextBlock kept = document()->findBlock(end);
    // True when whole lines are cut from the top, so that `end` is the first position of a block.
    // With lines "abc" and "de" the second starts at 4, so dropping 0..4 qualifies and dropping
    // 0..3 does not. The deletion joins the blocks, and the joined one need not carry the later
    // line's key and format, so both are read before it.
    const bool leadingLines = start == 0 && kept.isValid() && kept.position() == end;
    const std::uint64_t keptKey = leadingLines ? LineMarkKey(kept) : 0;
    const QTextBlockFormat keptFormat = leadingLines ? kept.blockFormat() : QTextBlockFormat();
    DeleteRange(start, end - start);
    if (!leadingLines) return;
    const QTextBlock first = document()->firstBlock();
    // Also correct for key 0: it then removes a mark that the dropped first line may have left on
    // the block.
    SetLineMarkKey(first, keptKey);
    if (first.blockFormat() != keptFormat) {
        QTextCursor c(first);
        OwnEdit([&] { c.setBlockFormat(keptFormat); });
    }
}

// Every property of the format but the identity, in the format's order.
std::string RichTextControl::PictureLook(const QTextCharFormat& format) {
    QTextCharFormat look = format;
    look.clearProperty(richtext::kObjectIdProperty);
    std::string key;
    const auto properties = look.properties();
    // The properties come from a QMap, sorted by key, so formats with equal properties give equal
    // strings whatever order they were set in.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        key += std::to_string(it.key());
        key += '=';
        key += it.value().toString().toStdString();
        // A brush has no string form. Without its colour in the key, two pictures that differ only
        // in colour would count as the same look and could share a pooled identity.
        if (it.value().canConvert<QBrush>()) key += it.value().value<QBrush>().color().name(QColor::HexArgb).toStdString();
        key += '\x1f';
    }
    return key;
}

// Batches nest, and the outermost one opens the edit block: two Begin calls take the depth from 0
// to 2 but open a single block. The cursor is a member because the block has to be closed later,
// in EndBatch.
void RichTextControl::BeginBatch() {
    if (batchDepth_++ > 0) return;
    batchCursor_ = QTextCursor(document());
    batchCursor_.beginEditBlock();
}

void RichTextControl::EndBatch() {
    // A call without an open batch is ignored, and inner calls just lower the depth.
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    // The document signals the batch's changes when the block closes, at which point ownEdit_ is
    // back at 0. This flag stops the handler from entering pictures that each edit has already
    // entered.
    batchClosing_ = true;
    batchCursor_.endEditBlock();
    batchClosing_ = false;
}

int RichTextControl::AppendLine(std::string_view text) {
    // Works on a cursor of its own, so the user's selection is not used as the insertion point.
    // The fresh character format keeps the new line from taking over link, hidden or protected
    // from the last character.
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(FontColour()));
    const int start = TextLength();
    int line = 0;
    OwnEdit([&] {
        if (start > 0 || holdsLine_) c.insertBlock(QTextBlockFormat(), f);
        line = c.blockNumber();
        c.insertText(richtext::PlainForDocument(text), f);
    });
    holdsLine_ = true;
    // Counted from the old end of the text, so the separator of the new block is part of the added
    // length.
    ObjectsReplaced(start, 0, c.position() - start, {});
    return line;
}

RichTextControl::AppendedLine RichTextControl::AppendStyledLine(const StyledLine& line, std::uint64_t markKey) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(FontColour()));
    AppendedLine result;
    const int end = TextLength();
    QTextBlockFormat lineFormat;
    // A marked line keeps room for its mark at the right.
    if (markKey != 0) lineFormat.setRightMargin(LineMarkSide() * 3 / 2);
    OwnEdit([&] {
        if (end > 0 || holdsLine_)
            c.insertBlock(lineFormat, f);
        else if (markKey != 0)
            c.setBlockFormat(lineFormat);
        // Read after the block went in: if the text ended at 20, the separator takes that position
        // and Start is 21. The picture list below is still updated from 20, since the separator
        // shifts positions too.
        result.Line = c.blockNumber();
        result.Start = c.position();
        qsizetype at = 0;
        for (const StyledPiece& piece : line.Pieces) {
            const QTextCharFormat pieceFormat = PieceFormat(f, piece);
            if (piece.Picture >= 0 && static_cast<size_t>(piece.Picture) < line.Pictures.size()) {
                const StyledPicture& picture = line.Pictures[static_cast<size_t>(piece.Picture)];
                const int position = c.position();
                // Goes through the same admission as ReplaceRangeWithPicture. When it is refused,
                // the picture's text units go in with the piece's format, so the line does not
                // lose its content.
                const auto [imageFormat, id] = PictureFormat(picture.ResourceKey, picture.Image, picture.StandsFor,
                                                             pieceFormat);
                if (id != 0) {
                    c.insertImage(imageFormat);
                    result.Pictures.push_back(EmbeddedObject{position, id});
                } else {
                    c.insertText(picture.Units, pieceFormat);
                }
            } else {
                c.insertText(line.Text.mid(at, piece.Length), pieceFormat);
            }
            // Picture pieces advance too, because they cover a stretch of line.Text that they
            // replace. Pieces of length 3, 2 (a picture) and 4 therefore read from offsets 0, 3
            // and 5.
            at += piece.Length;
        }
    });
    holdsLine_ = true;
    // Line breaks in the text split it into several blocks. All of them get the key, and a run of
    // neighbouring blocks with one key counts as one marked line.
    if (markKey != 0)
        for (QTextBlock b = document()->findBlockByNumber(result.Line); b.isValid(); b = b.next())
            SetLineMarkKey(b, markKey);
    // Asked before they went in: reported as arrived no more.
    const richtext::ObjectChanges changes = objects_.Replaced(end, 0, c.position() - end, result.Pictures);
    text_.Changed();
    Report({changes.Left, {}});
    return result;
}

std::uint64_t RichTextControl::LineMarkKey(const QTextBlock& block) const {
    // Yields null both for a block without user data and for data of another type; either way the
    // key reads as 0, which means unmarked.
    const auto* data = dynamic_cast<const LineMarkData*>(block.userData());
    return data ? data->Key : 0;
}

void RichTextControl::SetLineMarkKey(const QTextBlock& block, std::uint64_t key) {
    // QTextBlock is a handle, so setting data on the copy changes the block in the document.
    QTextBlock b = block;
    if (LineMarkKey(b) == key) return;
    // The document owns the data: setUserData deletes what was there before, and nullptr just
    // removes it. It does not count as a text change, so no OwnEdit is needed.
    b.setUserData(key != 0 ? new LineMarkData(key) : nullptr);
    // Raised here and lowered by Clear and LoadContent. It lets painting and tips skip the search
    // for marks while none has been set.
    if (key != 0) holdsMarks_ = true;
}

// Pairs of line number and key in ascending order, in the form RestoreLineMarkKeys takes. Line
// numbers hold only as long as no line is added or removed before them.
std::vector<std::pair<int, std::uint64_t>> RichTextControl::LineMarkKeys() const {
    std::vector<std::pair<int, std::uint64_t>> keys;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (const std::uint64_t key = LineMarkKey(b)) keys.emplace_back(b.blockNumber(), key);
    return keys;
}

void RichTextControl::RestoreLineMarkKeys(const std::vector<std::pair<int, std::uint64_t>>& keys) {
    QTextBlockFormat room;
    room.setRightMargin(LineMarkSide() * 3 / 2);
    for (const auto& [line, key] : keys) {
        const QTextBlock b = document()->findBlockByNumber(line);
        // A key whose line no longer exists is dropped silently.
        if (!b.isValid()) continue;
        SetLineMarkKey(b, key);
        // Lines that already have the room are left alone, which avoids a needless document
        // change. Merging touches the right margin and keeps the other properties of the block.
        if (b.blockFormat().rightMargin() != room.rightMargin()) {
            QTextCursor c(b);
            OwnEdit([&] { c.mergeBlockFormat(room); });
        }
    }
}

// Two thirds of the font height, at least 8: a height of 21 gives 14, a height of 10 would give 6
// and is raised to 8. Margins already set do not follow a later font change by themselves.
int RichTextControl::LineMarkSide() const { return std::max(8, fontMetrics().height() * 2 / 3); }

QRect RichTextControl::LineMarkRect(const QTextBlock& block) const {
    const std::uint64_t key = LineMarkKey(block);
    // The mark belongs to the last block of a run with the same key; earlier blocks give an empty
    // rectangle, so a line of several blocks shows one mark.
    if (key == 0 || !LineMarkOf || (block.next().isValid() && LineMarkKey(block.next()) == key)) return {};
    if (LineMarkOf(key).Kind == LineMarkKind::None) return {};
    const QTextLayout* layout = block.layout();
    // A block that has not been laid out has no last line to stand beside.
    if (!layout || layout->lineCount() == 0) return {};
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const int side = LineMarkSide();
    // Document coordinates turned into viewport ones by taking off the scroll position. The mark
    // follows the last text line with a gap of a third of its side, 4 pixels for a side of 14.
    int x = static_cast<int>(blockRect.left() + line.x() + line.naturalTextWidth()) + side / 3 -
            horizontalScrollBar()->value();
    const int y = static_cast<int>(blockRect.top() + line.y() + (line.height() - side) / 2) - verticalScrollBar()->value();
    // Keeps the mark in sight when the text reaches past the right edge, as it can without word
    // wrap: in a viewport 300 wide, a mark of 14 starts at 285 at the latest.
    x = std::min(x, viewport()->width() - side - 1);
    return QRect(x, y, side, side);
}

// A mark's kind is not stored in the document but asked through LineMarkOf at each paint, so a
// repaint is enough to show a new state.
void RichTextControl::UpdateLineMarks() { viewport()->update(); }

void RichTextControl::paintEvent(QPaintEvent* event) {
    // The text is painted first, so the marks lie on top of it.
    QTextEdit::paintEvent(event);
    if (!LineMarkOf || !holdsMarks_) return;
    QPainter painter(viewport());
    const int bottom = viewport()->height();
    // Starts at the block at the top of the viewport instead of the first one, so the cost depends
    // on what is visible and not on the length of the chat.
    for (QTextBlock b = cursorForPosition(QPoint(0, 0)).block(); b.isValid(); b = b.next()) {
        const QRectF r = document()->documentLayout()->blockBoundingRect(b);
        // Blocks follow each other downwards, so once one starts below the viewport the rest do
        // too.
        if (r.top() - verticalScrollBar()->value() > bottom) break;
        const QRect mark = LineMarkRect(b);
        if (!mark.isEmpty()) DrawLineMark(painter, mark, LineMarkOf(LineMarkKey(b)).Kind);
    }
}

// The mark's tip: the view's own, since a QTextEdit shows no tips of its
// text's formats.
bool RichTextControl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && LineMarkOf && holdsMarks_) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The mouse may be over any block of a marked line while the mark stands at the last one,
        // hence the walk to the end of the run before its rectangle is asked for.
        QTextBlock b = cursorForPosition(help->pos()).block();
        const std::uint64_t key = LineMarkKey(b);
        while (key != 0 && b.next().isValid() && LineMarkKey(b.next()) == key) b = b.next();
        const QRect mark = LineMarkRect(b);
        // Two extra pixels on each side make the small mark easier to hit.
        if (!mark.isEmpty() && mark.adjusted(-2, -2, 2, 2).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), LineMarkOf(key).Tip, viewport(), mark);
            return true;
        }
        QToolTip::hideText();
    }
    return QTextEdit::viewportEvent(event);
}

void RichTextControl::Clear() {
    // Keeps the handler from working on the picture list while the document empties; Reset at the
    // end reports the pictures that were in it.
    bulkChange_ = true;
    ++changeCount_;
    text_.Changed();
    document()->clear();
    bulkChange_ = false;
    holdsLine_ = false;
    holdsMarks_ = false;
    QTextCharFormat typing;
    typing.setForeground(QColorFromColourValue(FontColour()));
    // Set explicitly so that text typed next takes the font colour and no effect left over from
    // the old content.
    setCurrentCharFormat(typing);
    Report(objects_.Reset({}));
}

ColourValue RichTextControl::SelColour() const {
    const QTextCursor c = textCursor();
    // A selection of several colours is reported by its first character.
    if (c.hasSelection()) return CharColour(c.selectionStart());
    const QTextCharFormat f = c.charFormat();
    return f.foreground().style() == Qt::NoBrush ? FontColour() : ColourValueFromQColor(f.foreground().color());
}

void RichTextControl::SetSelColour(ColourValue colour) {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        SetTypingColour(colour);
        return;
    }
    SetRangeColour(c.selectionStart(), c.selectionEnd() - c.selectionStart(), colour);
}

void RichTextControl::SetSelProtected(bool isProtected) {
    if (SelLength() == 0 && !isProtected) {
        // An empty selection: what is typed next is not protected.
        QTextCharFormat f = currentCharFormat();
        if (f.hasProperty(richtext::kProtectedProperty)) {
            f.clearProperty(richtext::kProtectedProperty);
            // Set and not merged, because a merge can add or change properties but cannot take one
            // away.
            setCurrentCharFormat(f);
        }
        return;
    }
    SetRangeProtected(SelStart(), SelLength(), isProtected);
}

void RichTextControl::SetRangeColour(int from, int length, ColourValue colour) {
    // The document signals a format change as the range being replaced by itself. Without OwnEdit
    // the handler would treat the pictures in the range as gone and come again. Nothing moves, so
    // the list needs no update; the same holds for the four setters below.
    OwnEdit([&] { formats_.SetColour(from, length, colour); });
}

void RichTextControl::SetRangeHidden(int from, int length, bool hidden) {
    OwnEdit([&] { formats_.SetHidden(from, length, hidden); });
}

void RichTextControl::SetRangeLink(int from, int length, bool link) {
    OwnEdit([&] { formats_.SetLink(from, length, link); });
}

void RichTextControl::SetRangeAddressLink(int from, int length) {
    OwnEdit([&] { formats_.SetAddressLink(from, length); });
}

void RichTextControl::SetRangeProtected(int from, int length, bool isProtected) {
    OwnEdit([&] { formats_.SetProtected(from, length, isProtected); });
}

// A link's text is read when it is asked for, so it shows the link as it
// is now.
std::string RichTextControl::LinkAt(int position) const {
    const auto [start, end] = formats_.LinkAround(position);
    return start == end ? std::string() : text_.WrittenRange(start, end - start);
}

std::vector<EmbeddedObject> RichTextControl::ScanObjects() const {
    return EmbeddedObjectList::Scan(document(), 0, TextLength());
}

// Keeps the picture list in step with the document after a change that
// did not come through the control's own edits (a user's typing, deleting,
// pasting): the pictures in the replaced range leave, those in the new
// range arrive, the ones after it move.
void RichTextControl::HandleContentsChange(int position, int removed, int added) {
    ++changeCount_;
    text_.Changed();
    // The counter and the text cache are dealt with before this line, because they are out of date
    // whoever made the change. The picture list is skipped in three cases: it is rebuilt
    // afterwards (bulkChange_), the caller updates it (ownEdit_), or it was updated edit by edit
    // (batchClosing_).
    if (bulkChange_ || ownEdit_ > 0 || batchClosing_) return;
    // A user who empties the control leaves no line behind.
    if (TextLength() == 0) holdsLine_ = false;
    ObjectsReplaced(position, removed, added, EmbeddedObjectList::Scan(document(), position, added));
}

// Describes one replacement: at `position`, `removed` old characters gave way to `added` new ones.
// Positions in `fresh` are those after the change.
void RichTextControl::ObjectsReplaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh) {
    text_.Changed();
    Report(objects_.Replaced(position, removed, added, fresh));
}

void RichTextControl::Report(const richtext::ObjectChanges& changes) {
    // Departures are told before arrivals. For an arrival the answer of OnObjectInserting is not
    // used, since the picture is already in the document; callers that asked Admit beforehand pass
    // no arrivals, so nobody is told twice.
    for (const auto& [object, index] : changes.Left) emit objectDeleted(object.Id, index);
    for (const auto& object : changes.Arrived)
        if (OnObjectInserting) OnObjectInserting(object.Id);
}

// Without a handler every picture is admitted.
bool RichTextControl::Admit(std::uint64_t id) const { return !OnObjectInserting || OnObjectInserting(id); }

void RichTextControl::SetReadOnlyView(bool readOnly) {
    // Has to come before the flags, because setReadOnly replaces the interaction flags with its
    // own defaults, which would drop mouse access to links.
    setReadOnly(readOnly);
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
        // Highlighted text would otherwise keep its selection colour on the ordinary background
        // and still stand out.
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    } else {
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

void RichTextControl::SetFontColour(ColourValue colour) {
    // The colour is kept twice and both must agree: formats_ reports it for text without a colour
    // of its own, the palette draws that text.
    formats_.SetFontColour(colour);
    QPalette p = palette();
    p.setColor(QPalette::Text, QColorFromColourValue(colour));
    setPalette(p);
    // A hidden selection uses a copy of the text colour, which has to be renewed now that the
    // colour has changed.
    UpdateSelectionPalette();
}

void RichTextControl::SetTypingColour(ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(colour));
    mergeCurrentCharFormat(f);
}

void RichTextControl::SetWordWrap(bool wrap) { setLineWrapMode(wrap ? WidgetWidth : NoWrap); }

void RichTextControl::SuspendRedraw(bool suspend) {
    // A flag and not a depth: a single call with false resumes drawing, however many calls with
    // true came before.
    redrawSuspended_ = suspend;
    viewport()->setUpdatesEnabled(!suspend);
    if (!suspend) viewport()->update();
}

QByteArray RichTextControl::SaveContent() const {
    // holdsLine_ goes along because the document alone cannot tell an empty control from one that
    // holds a single empty line.
    return richtext::EncodeContent(richtext::ContentOfDocument(document(), holdsLine_));
}

// An empty buffer is valid and empties the control. A buffer that cannot be decoded empties it as
// well but returns false, so the old content is lost in both cases.
bool RichTextControl::LoadContent(const QByteArray& buffer) {
    std::optional<richtext::RichContent> content;
    if (!buffer.isEmpty()) content = richtext::DecodeContent(buffer);
    const bool ok = buffer.isEmpty() || content.has_value();
    // Pictures there before and after are neither asked about nor reported.
    std::unordered_set<std::uint64_t> present;
    // Collected before the document changes. If pictures 1 and 2 are present and the content holds
    // 2 and 3, then 2 passes without a question and 3 is asked about.
    for (const EmbeddedObject& o : Objects()) present.insert(o.Id);
    std::unordered_set<std::uint64_t> asked;
    const auto admit = [&](std::uint64_t id) {
        if (present.count(id)) return true;
        asked.insert(id);
        return Admit(id);
    };
    bulkChange_ = true;
    ++changeCount_;
    text_.Changed();
    if (content)
        richtext::PutContent(document(), *content, admit);
    else
        document()->clear();
    bulkChange_ = false;
    holdsLine_ = content && !content->Blocks.empty();
    holdsMarks_ = false;  // RestoreLineMarkKeys puts them back
    setTextCursor(QTextCursor(document()));
    richtext::ObjectChanges changes = objects_.Reset(EmbeddedObjectList::Scan(document(), 0, TextLength()));
    // Pictures asked about during loading are taken out of the arrivals, or their handler would be
    // called a second time.
    std::erase_if(changes.Arrived, [&](const EmbeddedObject& o) { return asked.count(o.Id) > 0; });
    Report(changes);
    return ok;
}

// Text typed by the user takes the format of the character before the caret, so typing right after
// a link or protected text would otherwise extend it.
void RichTextControl::ClearTypingEffects() {
    const QTextCharFormat f = currentCharFormat();
    if (richtext::HasEffects(f)) setCurrentCharFormat(richtext::WithoutEffects(f));
}

bool RichTextControl::UserChangeAllowed(int start, int end, bool fromDeleteKey) {
    // An empty range removes nothing and is allowed, even directly beside protected text. With no
    // handler set, a change that touches protected text is refused.
    if (start >= end || !HasProtectedText(start, end - start)) return true;
    return OnProtectChange ? OnProtectChange(start, end, fromDeleteKey) : false;
}

void RichTextControl::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !wantReturns_) {
        // An ignored event goes on to the parent widget, which can then act on Enter.
        event->ignore();
        return;
    }
    QTextCursor c = textCursor();
    // From here on start and end become the range the key would remove, worked out before Qt acts
    // on it, so that protection can be checked in advance.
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
            // Moved on a copy, so finding the word leaves the real selection alone.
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
            // With the caret at 7, Delete checks 7..8 and Backspace 6..7. At the ends of the text
            // the limits leave an empty range, which is allowed.
            if (deleteKey) end = std::min(end + 1, TextLength());
            else start = std::max(start - 1, 0);
        }
    } else if (enter || (!event->text().isEmpty() && event->text().at(0).isPrint()) ||
               event->key() == Qt::Key_Tab) {
        // Typing over a selection removes it, so the selected range is checked; with no selection
        // the range is empty and passes.
        inserts = true;
    }
    if ((removes || inserts) && !UserChangeAllowed(start, end, deleteKey)) {
        // Accepted although nothing happens, so that the refused key does not travel on to the
        // parent.
        event->accept();
        return;
    }
    if (inserts) {
        // The selection goes first and the effects are cleared last: setting the cursor brings in
        // the format found at its place, which would undo an earlier clearing.
        if (c.hasSelection()) {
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

void RichTextControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
    QTextEdit::mousePressEvent(event);
}

void RichTextControl::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a drag that selects: a selection left from
    // before the press does not count.
    if (event->button() != Qt::LeftButton) return;
    // The distance is the sum of both axes. With a drag distance of 10, a move of 3 and 4 is still
    // a click, a move of 6 and 4 is not.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) return;
    const QPoint at = event->position().toPoint();
    if (anchorAt(at).isEmpty()) return;
    // This is a gap between characters, and a click on the right half of a character gives the gap
    // after it. For a link at 3..6, a click there on its last character gives 6, outside the link,
    // so 5 is tried as well.
    const int between = cursorForPosition(at).position();
    for (int position : {between, between - 1}) {
        const std::string link = LinkAt(position);
        if (!link.empty()) {
            emit linkClicked(QByteArray(link.data(), static_cast<qsizetype>(link.size())));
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
    if (!UserChangeAllowed(c.selectionStart(), c.selectionEnd(), false)) return;
    QString text = source->text();
    // The document uses this character as the placeholder of a picture, so pasted text must not
    // bring one without a picture behind it.
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    // Pairs go first; replacing single carriage returns before them would turn one line break into
    // two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    c.removeSelectedText();
    // The format is read after the selection is gone, so it is that of the place where the text
    // goes in. No OwnEdit here: this is a user's change, and pictures removed with the selection
    // are reported through HandleContentsChange.
    c.insertText(text, richtext::WithoutEffects(c.charFormat()));
    setTextCursor(c);
}

// Nothing is ever loaded from outside: every picture's image is in the
// document already.
QVariant RichTextControl::loadResource(int, const QUrl&) { return QVariant(); }

} // namespace kelvo
