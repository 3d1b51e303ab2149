#pragma once
// The rich-text control of the chat view and the composer: a QTextEdit that
// speaks the terms the markup passes and the page stores work in.
//
// Positions count from 0; a line break is one character and an embedded
// picture is one character (U+FFFC in the document). Texts cross this edge
// as 8-bit Windows-1251 strings: a line break reads as "\r", a picture as
// "?", and any UTF-16 unit with no Windows-1251 form as "?", so a text read
// from the control has exactly one byte per position.
//
// Nothing read from outside ever becomes HTML here: text goes in as plain
// text and is formatted by ranges afterwards, pictures come only from
// images the program hands over, and no resource is ever loaded from a
// file, a data URL or the network.

#include <QByteArray>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ColourValue.h"

class QTextCharFormat;

namespace kelvo {

QColor QColorFromColourValue(ColourValue colour);
ColourValue ColourValueFromQColor(const QColor& colour);

// A picture embedded in the text: where it is and which one it is. The
// identity stays with the picture for its life, also through SaveContent
// and LoadContent.
struct EmbeddedObject {
    int Position = 0;
    std::uint64_t Id = 0;
    bool operator==(const EmbeddedObject&) const = default;
};

class RichTextControl : public QTextEdit {
    Q_OBJECT

public:
    // Result codes of the object notifications.
    static constexpr long kResultOk = 0;
    static constexpr long kResultNotImplemented = static_cast<long>(0x80004001u);

    explicit RichTextControl(QWidget* parent = nullptr);
    ~RichTextControl() override;

    // Text.
    int TextLength() const;
    // The length as a text with "\r\n" line breaks would have it.
    int TextLengthCrLf() const;
    std::string Text() const;
    std::string TextRange(int from, int length) const;
    // Case-sensitive forward search for what, starting at from, for a match
    // that ends at or before to (to < 0: the end). -1 when there is none.
    int Find(std::string_view what, int from, int to = -1) const;

    // Selection.
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length, bool scrollIntoView = false);
    // Replaces the selection by plain text ("\r\n", "\r" and "\n" each make
    // one line break); the caret goes after it.
    void ReplaceSelection(std::string_view text);
    // Replaces the selection by one picture. Pictures that look the same
    // share resourceKey, so the document keeps each image once.
    // The picture takes the colour and link of the text it replaces; returns its
    // identity.
    std::uint64_t ReplaceSelectionWithPicture(const QString& resourceKey, const QImage& image);
    // The same for a range, leaving the selection alone.
    std::uint64_t ReplaceRangeWithPicture(int from, int length, const QString& resourceKey, const QImage& image);
    // Deletes the given range.
    void DeleteRange(int from, int length);
    // Adds text as a new line at the end, in the control's font colour and
    // with no effect inherited from what precedes it; returns the index of
    // the line (text block) it starts.
    int AppendLine(std::string_view text);
    // Empties the control.
    void Clear();
    // Changes between these two calls are laid out and reported to the
    // document's watchers once, at the end. Nothing in between may rely on
    // the layout (scrolling, caret in view); the picture list stays exact.
    void BeginBatch();
    void EndBatch();

    // Formatting of the selection and of ranges.
    ColourValue SelColour() const;
    void SetSelColour(ColourValue colour);
    void SetSelHidden(bool hidden);
    void SetSelLink(bool link);
    void SetSelProtected(bool isProtected);
    void SetRangeColour(int from, int length, ColourValue colour);
    void SetRangeHidden(int from, int length, bool hidden);
    // A link's text is the text of the range, reported when it is clicked.
    void SetRangeLink(int from, int length, bool link);
    void SetRangeProtected(int from, int length, bool isProtected);
    ColourValue CharColour(int position) const;
    // The colour of every position of the range.
    std::vector<ColourValue> CharColours(int from, int length) const;
    bool CharHidden(int position) const;
    bool CharProtected(int position) const;
    // The link text at a position, empty when it is not in a link.
    std::string LinkAt(int position) const;
    bool HasProtectedText(int from, int length) const;

    // Embedded pictures, in text order.
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    const std::vector<EmbeddedObject>& Objects() const { return objects_; }
    // Index of the first picture whose position is greater than position,
    // or ObjectCount() when there is none.
    int ObjectIndexAfter(int position) const;
    // The pictures found by reading the whole document (for checks).
    std::vector<EmbeddedObject> ScanObjects() const;

    // Switches.
    void SetReadOnlyView(bool readOnly);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);
    ColourValue BackgroundColour() const;
    void SetBackgroundColour(ColourValue colour);
    // The colour of text that carries no colour of its own, and of the text
    // that a cleared control is typed in.
    ColourValue FontColour() const { return fontColour_; }
    void SetFontColour(ColourValue colour);
    // The colour of the next typed text (and of the selection, if any).
    void SetTypingColour(ColourValue colour);
    void SetWordWrap(bool wrap);
    // Whether Enter makes a line break (when not, the key goes to the parent).
    void SetWantReturns(bool want) { wantReturns_ = want; }
    bool WantReturns() const { return wantReturns_; }
    void SuspendRedraw(bool suspend);
    // Counts every change of the content or its formats.
    std::uint64_t ChangeCount() const { return changeCount_; }
    bool RedrawSuspended() const { return redrawSuspended_; }
    // Scrolls so that the caret is in view.
    void ScrollCaretIntoView();

    // The whole content, pictures included, as a byte buffer that only
    // LoadContent reads back; LoadContent replaces the content and returns
    // false (leaving the control empty) for a buffer it cannot read.
    QByteArray SaveContent() const;
    bool LoadContent(const QByteArray& buffer);

    // Notifications. A picture that arrives is reported once through
    // OnObjectInserting, one that leaves the text through OnObjectDeleted
    // with the index it had; several leaving in one change are reported
    // from the highest index down. A content replaced by LoadContent reports
    // only pictures that were not there before or are not there after.
    std::function<long(std::uint64_t id)> OnObjectInserting;
    std::function<long(std::uint64_t id, int formerIndex)> OnObjectDeleted;
    // A click on a link, with the link's text.
    std::function<void(const std::string& linkText)> OnLinkClick;
    // A user's change that would touch protected text, with its range and
    // whether it comes from the Delete key; true lets it through. Without a
    // handler such changes are refused.
    std::function<bool(int start, int end, bool fromDeleteKey)> OnProtectChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QTextCursor RangeCursor(int from, int length) const;
    QTextCharFormat InsertFormatAt(const QTextCursor& cursor) const;
    void InsertPlain(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format);
    void MergeRange(int from, int length, const QTextCharFormat& format);
    void SetRangeFormat(int from, int length, const QTextCharFormat& format);
    // Brings the picture list up to date after [position, +removed) became
    // `added` characters holding the pictures `fresh`, and reports.
    void ObjectsReplaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh);
    void RecolourHidden(int from, int length);
    void ClearTypingEffects();
    bool UserChangeAllowed(int start, int end, bool fromDeleteKey);
    void UpdateSelectionPalette();
    void HandleContentsChange(int position, int removed, int added);
    std::vector<EmbeddedObject> ScanObjects(int from, int length) const;
    void ReportChanges(const std::vector<std::pair<EmbeddedObject, int>>& before,
                       const std::vector<EmbeddedObject>& after);

    QTextBlock StartBlock(int position) const;
    const QString& BlockText(const QTextBlock& block) const;

    std::vector<EmbeddedObject> objects_;
    // Counts changes of the text itself (not of its formats).
    std::uint64_t textVersion_ = 0;
    struct FindCache {
        std::uint64_t version = ~std::uint64_t{0};
        QTextBlock block;
        int position = 0;
        QString text;
    };
    mutable FindCache findCache_;
    bool bulkChange_ = false;
    int ownEdit_ = 0;
    int batchDepth_ = 0;
    bool batchClosing_ = false;
    QTextCursor batchCursor_;
    bool hideSelection_ = true;
    bool wantReturns_ = true;
    bool redrawSuspended_ = false;
    ColourValue fontColour_ = 0;
    std::uint64_t changeCount_ = 0;
};

// A new identity for an embedded picture, unique in the process.
std::uint64_t NewObjectId();

} // namespace kelvo
