#include "richtext/RichTextControl.h"

#include <QApplication>

#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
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
    disconnect(document(), nullptr, this, nullptr);
    blockSignals(true);
}

template <class Edit>
void RichTextControl::OwnEdit(Edit&& edit) {
    // Counted now: inside an edit block the document reports it only at
    // the block's end.
    ++changeCount_;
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
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    setTextCursor(c);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

void RichTextControl::ReplaceSelection(std::string_view text) {
    QTextCursor c = textCursor();
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    const QTextCharFormat f = richtext::WithoutEffects(c.charFormat());
    OwnEdit([&] { c.insertText(richtext::PlainForDocument(text), f); });
    ObjectsReplaced(start, removed, c.position() - start, {});
    setTextCursor(c);
}

std::uint64_t RichTextControl::ReplaceSelectionWithPicture(const QString& resourceKey, const QImage& image,
                                                           std::string_view text) {
    const QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const std::uint64_t id = ReplaceRangeWithPicture(start, c.selectionEnd() - start, resourceKey, image, text);
    if (id == 0) return 0;
    QTextCursor after(document());
    after.setPosition(std::min(start + 1, TextLength()));
    setTextCursor(after);
    return id;
}

std::uint64_t RichTextControl::ReplaceRangeWithPicture(int from, int length, const QString& resourceKey,
                                                       const QImage& image, std::string_view text) {
    QTextCursor c = text_.RangeCursor(from, length);
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    const QUrl name(richtext::kPictureScheme + QChar(':') + resourceKey);
    QTextImageFormat f;
    f.setName(name.toString());
    f.setWidth(image.width());
    f.setHeight(image.height());
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle); // centred on the text, not standing on it
    const std::string standsFor = text.empty() ? text_.WrittenRange(start, removed) : std::string(text);
    f.setProperty(richtext::kPictureTextProperty, QByteArray(standsFor.data(), static_cast<qsizetype>(standsFor.size())));
    const QTextCharFormat replaced = richtext::FormatAt(document(), start);
    if (replaced.foreground().style() != Qt::NoBrush) f.setForeground(replaced.foreground());
    if (replaced.isAnchor()) {  // a picture inside a link belongs to it
        f.setAnchor(true);
        f.setAnchorHref(replaced.anchorHref());
    }
    // The identity of a picture dropped for good that looked the same, so
    // the document finds the format it has already.
    std::uint64_t id = 0;
    const auto free = freeIds_.find(PictureLook(f));
    if (free != freeIds_.end() && !free->second.empty()) id = free->second.back();
    if (id == 0) id = NewObjectId();
    if (!Admit(id)) return 0;
    if (free != freeIds_.end() && !free->second.empty() && free->second.back() == id) {
        free->second.pop_back();
        if (free->second.empty()) freeIds_.erase(free);
    }
    f.setProperty(richtext::kObjectIdProperty, QString::number(id));
    document()->addResource(QTextDocument::ImageResource, name, image);
    OwnEdit([&] { c.insertImage(f); });
    // Asked before it went in: reported as arrived no more.
    const richtext::ObjectChanges changes = objects_.Replaced(start, removed, 1, {EmbeddedObject{start, id}});
    text_.Changed();
    Report({changes.Left, {}});
    return id;
}

void RichTextControl::DeleteRange(int from, int length) {
    QTextCursor c = text_.RangeCursor(from, length);
    if (!c.hasSelection()) return;
    const int start = c.selectionStart(), removed = c.selectionEnd() - c.selectionStart();
    OwnEdit([&] { c.removeSelectedText(); });
    ObjectsReplaced(start, removed, 0, {});
}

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
    DeleteRange(start, end - start);
}

// Every property of the format but the identity, in the format's order.
std::string RichTextControl::PictureLook(const QTextCharFormat& format) {
    QTextCharFormat look = format;
    look.clearProperty(richtext::kObjectIdProperty);
    std::string key;
    const auto properties = look.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        key += std::to_string(it.key());
        key += '=';
        key += it.value().toString().toStdString();
        if (it.value().canConvert<QBrush>()) key += it.value().value<QBrush>().color().name(QColor::HexArgb).toStdString();
        key += '\x1f';
    }
    return key;
}

void RichTextControl::BeginBatch() {
    if (batchDepth_++ > 0) return;
    batchCursor_ = QTextCursor(document());
    batchCursor_.beginEditBlock();
}

void RichTextControl::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    batchClosing_ = true;
    batchCursor_.endEditBlock();
    batchClosing_ = false;
}

int RichTextControl::AppendLine(std::string_view text) {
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
    ObjectsReplaced(start, 0, c.position() - start, {});
    return line;
}

void RichTextControl::Clear() {
    bulkChange_ = true;
    ++changeCount_;
    text_.Changed();
    document()->clear();
    bulkChange_ = false;
    holdsLine_ = false;
    QTextCharFormat typing;
    typing.setForeground(QColorFromColourValue(FontColour()));
    setCurrentCharFormat(typing);
    Report(objects_.Reset({}));
}

ColourValue RichTextControl::SelColour() const {
    const QTextCursor c = textCursor();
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
            setCurrentCharFormat(f);
        }
        return;
    }
    SetRangeProtected(SelStart(), SelLength(), isProtected);
}

void RichTextControl::SetRangeColour(int from, int length, ColourValue colour) {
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
    if (bulkChange_ || ownEdit_ > 0 || batchClosing_) return;
    // A user who empties the control leaves no line behind.
    if (TextLength() == 0) holdsLine_ = false;
    ObjectsReplaced(position, removed, added, EmbeddedObjectList::Scan(document(), position, added));
}

void RichTextControl::ObjectsReplaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh) {
    text_.Changed();
    Report(objects_.Replaced(position, removed, added, fresh));
}

void RichTextControl::Report(const richtext::ObjectChanges& changes) {
    for (const auto& [object, index] : changes.Left) emit objectDeleted(object.Id, index);
    for (const auto& object : changes.Arrived)
        if (OnObjectInserting) OnObjectInserting(object.Id);
}

bool RichTextControl::Admit(std::uint64_t id) const { return !OnObjectInserting || OnObjectInserting(id); }

void RichTextControl::SetReadOnlyView(bool readOnly) {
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
    formats_.SetFontColour(colour);
    QPalette p = palette();
    p.setColor(QPalette::Text, QColorFromColourValue(colour));
    setPalette(p);
    UpdateSelectionPalette();
}

void RichTextControl::SetTypingColour(ColourValue colour) {
    QTextCharFormat f;
    f.setForeground(QColorFromColourValue(colour));
    mergeCurrentCharFormat(f);
}

void RichTextControl::SetWordWrap(bool wrap) { setLineWrapMode(wrap ? WidgetWidth : NoWrap); }

void RichTextControl::SuspendRedraw(bool suspend) {
    redrawSuspended_ = suspend;
    viewport()->setUpdatesEnabled(!suspend);
    if (!suspend) viewport()->update();
}

QByteArray RichTextControl::SaveContent() const {
    return richtext::EncodeContent(richtext::ContentOfDocument(document(), holdsLine_));
}

bool RichTextControl::LoadContent(const QByteArray& buffer) {
    std::optional<richtext::RichContent> content;
    if (!buffer.isEmpty()) content = richtext::DecodeContent(buffer);
    const bool ok = buffer.isEmpty() || content.has_value();
    // Pictures there before and after are neither asked about nor reported.
    std::unordered_set<std::uint64_t> present;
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
    setTextCursor(QTextCursor(document()));
    richtext::ObjectChanges changes = objects_.Reset(EmbeddedObjectList::Scan(document(), 0, TextLength()));
    std::erase_if(changes.Arrived, [&](const EmbeddedObject& o) { return asked.count(o.Id) > 0; });
    Report(changes);
    return ok;
}

void RichTextControl::ClearTypingEffects() {
    const QTextCharFormat f = currentCharFormat();
    if (richtext::HasEffects(f)) setCurrentCharFormat(richtext::WithoutEffects(f));
}

bool RichTextControl::UserChangeAllowed(int start, int end, bool fromDeleteKey) {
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
            if (deleteKey) end = std::min(end + 1, TextLength());
            else start = std::max(start - 1, 0);
        }
    } else if (enter || (!event->text().isEmpty() && event->text().at(0).isPrint()) ||
               event->key() == Qt::Key_Tab) {
        inserts = true;
    }
    if ((removes || inserts) && !UserChangeAllowed(start, end, deleteKey)) {
        event->accept();
        return;
    }
    if (inserts) {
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
    if ((event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) return;
    const QPoint at = event->position().toPoint();
    if (anchorAt(at).isEmpty()) return;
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
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    c.removeSelectedText();
    c.insertText(text, richtext::WithoutEffects(c.charFormat()));
    setTextCursor(c);
}

// Nothing is ever loaded from outside: every picture's image is in the
// document already.
QVariant RichTextControl::loadResource(int, const QUrl&) { return QVariant(); }

} // namespace kelvo
