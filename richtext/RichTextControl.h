#pragma once
// The rich-text control of the chat view and the composer: a QTextEdit that
// speaks the terms the markup passes and the page stores work in. It
// composes the parts in this folder (the text and its positions, the range
// formats, the picture list, the content buffer) and adds the input policy:
// protected text, keys, drag and drop, paste and link clicks.
//
// Positions count from 0; a line break is one character and an embedded
// picture is one character (U+FFFC in the document). Texts cross this edge
// as 8-bit Windows-1251 strings. Going in, character references are read
// back as the characters they stand for (platform/cp1251.h). Coming out, a
// line break reads as "\r", a picture as "?", and any UTF-16 unit with no
// Windows-1251 form as "?", so a text read from the control has exactly
// one byte per position; WrittenText and TextUnits read it whole.
//
// Nothing read from outside ever becomes HTML here: text goes in as plain
// text and is formatted by ranges afterwards, pictures come only from
// images the program hands over, and no resource is ever loaded from a
// file, a data URL or the network.

#include <QByteArray>
#include <QImage>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ColourValue.h"
#include "richtext/DocumentText.h"
#include "richtext/EmbeddedObjects.h"
#include "richtext/RangeFormats.h"
#include "richtext/StyledLine.h"


namespace kelvo {

class RichTextControl : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextControl(QWidget* parent = nullptr);
    ~RichTextControl() override;

    // Text.
    int TextLength() const { return text_.Length(); }
    // The length as a text with "\r\n" line breaks would have it.
    int TextLengthCrLf() const { return text_.LengthCrLf(); }
    std::string Text() const { return TextRange(0, TextLength()); }
    std::string TextRange(int from, int length) const { return text_.Range(from, length); }
    // The text as UTF-16 units, one per position (a line break is "\r").
    QString TextUnits(int from, int length) const { return text_.Units(from, length); }
    // The text as it is written: pictures as the texts they stand for, and
    // characters Windows-1251 lacks as character references.
    std::string WrittenText() const { return text_.WrittenRange(0, TextLength()); }
    // Case-sensitive forward search for what, starting at from, for a match
    // that ends at or before to (to < 0: the end). -1 when there is none.
    int Find(std::string_view what, int from, int to = -1) const { return text_.Find(what, from, to); }

    // Selection.
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length, bool scrollIntoView = false);
    // Replaces the selection by plain text ("\r\n", "\r" and "\n" each make
    // one line break); the caret goes after it.
    void ReplaceSelection(std::string_view text);
    // Replaces the selection by one picture. Pictures that look the same
    // share resourceKey, so the document keeps each image once. The picture
    // takes the colour and link of the text it replaces, and stands for
    // `text` (by default the text it replaces) where a link is read. Returns
    // its identity, or 0 when OnObjectInserting refused it (nothing changes).
    std::uint64_t ReplaceSelectionWithPicture(const QString& resourceKey, const QImage& image,
                                              std::string_view text = {});
    // The same for a range, leaving the selection alone.
    std::uint64_t ReplaceRangeWithPicture(int from, int length, const QString& resourceKey, const QImage& image,
                                          std::string_view text = {});
    // Deletes the given range.
    void DeleteRange(int from, int length);
    // Deletes the given range for good (lines a bounded page lets go): the
    // identities of its pictures go to later pictures that look just the
    // same, so that a page that keeps receiving pictures does not make the
    // document keep one character format for every picture it ever held.
    // Nothing may hold on to those identities (the caller drops their
    // entries first).
    void DropRange(int from, int length);
    // Adds text as a new line at the end, in the control's font colour and
    // with no effect inherited from what precedes it; returns the index of
    // the line (text block) it starts. The first line of an emptied control
    // takes its one empty line; every later one, empty lines included, is a
    // line of its own.
    int AppendLine(std::string_view text);
    // Adds a line at the end as AppendLine does, with every piece in its
    // look at once (no pass over it afterwards). A picture that
    // OnObjectInserting refuses stays text. A nonzero markKey marks each
    // line (text block) of it: the mark LineMarkOf gives for the key is
    // drawn after the end of its last line.
    struct AppendedLine {
        int Line = 0;
        // Where its text begins.
        int Start = 0;
        std::vector<EmbeddedObject> Pictures;
    };
    AppendedLine AppendStyledLine(const StyledLine& line, std::uint64_t markKey = 0);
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
    void SetSelHidden(bool hidden) { SetRangeHidden(SelStart(), SelLength(), hidden); }
    void SetSelLink(bool link) { SetRangeLink(SelStart(), SelLength(), link); }
    void SetSelProtected(bool isProtected);
    void SetRangeColour(int from, int length, ColourValue colour);
    void SetRangeHidden(int from, int length, bool hidden);
    // A link's text is the text of the range, reported when it is clicked.
    void SetRangeLink(int from, int length, bool link);
    // The same for an address found in the text (a web, FTP or mail link),
    // which CharAddressLink tells apart from the program's own links.
    void SetRangeAddressLink(int from, int length);
    void SetRangeProtected(int from, int length, bool isProtected);
    ColourValue CharColour(int position) const { return formats_.Colour(position); }
    // The colour of every position of the range.
    std::vector<ColourValue> CharColours(int from, int length) const { return formats_.Colours(from, length); }
    bool CharHidden(int position) const { return formats_.Hidden(position); }
    bool CharLink(int position) const { return formats_.Link(position); }
    bool CharAddressLink(int position) const { return formats_.AddressLink(position); }
    bool CharProtected(int position) const { return formats_.Protected(position); }
    // The text of the link at a position as it was written (a picture in it
    // reads as the text it stands for); empty when it is not in a link.
    std::string LinkAt(int position) const;
    bool HasProtectedText(int from, int length) const { return formats_.HasProtected(from, length); }

    // Embedded pictures, in text order.
    int ObjectCount() const { return objects_.Count(); }
    const std::vector<EmbeddedObject>& Objects() const { return objects_.Objects(); }
    // Index of the first picture whose position is greater than position,
    // or ObjectCount() when there is none.
    int ObjectIndexAfter(int position) const { return objects_.IndexAfter(position); }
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
    ColourValue FontColour() const { return formats_.FontColour(); }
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
    void ScrollCaretIntoView() { ensureCursorVisible(); }

    // Line marks. The keys of marked lines live in the document's lines
    // (not in SaveContent's buffer: LineMarkKeys and RestoreLineMarkKeys
    // carry them across a save and a load, by line index).
    std::function<LineMark(std::uint64_t key)> LineMarkOf;
    std::uint64_t LineMarkKey(const QTextBlock& block) const;
    std::vector<std::pair<int, std::uint64_t>> LineMarkKeys() const;
    void RestoreLineMarkKeys(const std::vector<std::pair<int, std::uint64_t>>& keys);
    // Where the mark of the line that ends with this block is drawn, in
    // the viewport; empty when it has none.
    QRect LineMarkRect(const QTextBlock& block) const;
    // A mark changed: drawn again.
    void UpdateLineMarks();

    // The whole content, pictures included, as a byte buffer that only
    // LoadContent reads back; LoadContent replaces the content and returns
    // false (leaving the control empty) for a buffer it cannot read.
    QByteArray SaveContent() const;
    bool LoadContent(const QByteArray& buffer);

    // The two notifications that answer. A picture about to enter the text
    // (from ReplaceRangeWithPicture or a content loaded) is asked about once
    // through OnObjectInserting: false keeps it out; without a handler every
    // picture is let in. (One put into the document directly, not through
    // the control, is only told of, after it arrived.) A user's change that
    // would touch protected text is asked about through OnProtectChange,
    // with its range and whether it comes from the Delete key: true lets it
    // through; without a handler such changes are refused.
    std::function<bool(std::uint64_t id)> OnObjectInserting;
    std::function<bool(int start, int end, bool fromDeleteKey)> OnProtectChange;

signals:
    // A picture left the text, with the index it had; several leaving in one
    // change are reported from the highest index down. A content replaced
    // by LoadContent reports only pictures that are not there after.
    void objectDeleted(std::uint64_t id, int formerIndex);
    // A click on a link, with the link's text as it was written, in
    // Windows-1251 bytes.
    void linkClicked(const QByteArray& linkText);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QVariant loadResource(int type, const QUrl& name) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Runs an edit of the control's own: the picture list is brought up to
    // date by the edit itself, not from the document's change report.
    template <class Edit>
    void OwnEdit(Edit&& edit);
    // Brings the picture list up to date after [position, +removed) became
    // `added` characters holding the pictures `fresh`, and reports.
    void ObjectsReplaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh);
    void Report(const richtext::ObjectChanges& changes);
    bool Admit(std::uint64_t id) const;
    void ClearTypingEffects();
    bool UserChangeAllowed(int start, int end, bool fromDeleteKey);
    void UpdateSelectionPalette();
    void HandleContentsChange(int position, int removed, int added);

    // The format of a picture replacing text of the format `replaced`, and
    // its identity (0 when OnObjectInserting refuses it).
    std::pair<QTextImageFormat, std::uint64_t> PictureFormat(const QString& resourceKey, const QImage& image,
                                                             const std::string& standsFor,
                                                             const QTextCharFormat& replaced);
    void SetLineMarkKey(const QTextBlock& block, std::uint64_t key);
    // The side of a mark's square, and the room a marked line keeps for it.
    int LineMarkSide() const;
    // What a picture looks like, as far as its character format goes:
    // everything but its identity.
    static std::string PictureLook(const QTextCharFormat& format);

    richtext::DocumentText text_;
    // Identities of pictures dropped for good, by their look.
    std::unordered_map<std::string, std::vector<std::uint64_t>> freeIds_;
    richtext::RangeFormats formats_;
    richtext::EmbeddedObjectList objects_;
    bool bulkChange_ = false;
    int ownEdit_ = 0;
    int batchDepth_ = 0;
    QPoint pressedAt_{-1000, -1000};
    bool batchClosing_ = false;
    QTextCursor batchCursor_;
    // The control is empty of text but holds one (empty) line.
    bool holdsLine_ = false;
    bool hideSelection_ = true;
    // Some line of the document carries a mark key (else nothing to draw).
    bool holdsMarks_ = false;
    bool wantReturns_ = true;
    bool redrawSuspended_ = false;
    std::uint64_t changeCount_ = 0;
};

} // namespace kelvo
