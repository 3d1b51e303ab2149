#pragma once
// A chat view store: one rich-text control standing for many pages of chat
// text, one page per tab of its tab row. The control shows the current
// page; the others keep their content and the lines that arrived for them
// until they are shown. A line's markup is read (view/MarkupText.h) when
// the line is shown and goes in with its formats and pictures at once; the
// store keeps each page's picture entries in step with the pictures in its
// text. Text the user typed (the composer) is rendered in place
// (view/Markup.h).
//
// A line may carry a mark key: its mark (an own message's delivery state)
// is drawn after it and can change at any time, whether the page is shown,
// saved or its lines still wait. A key leaves with its line.
//
// Lines for the shown read-only view that arrive in one pass of the event
// loop go into one edit block: their text and formats are in the control
// at once, but the layout, the scroll to the end and the repaint come once,
// when the pass ends (or earlier, before anything else touches the
// control). A read-only view keeps at most MaxLines lines: past that the
// oldest whole lines leave it, with their pictures' entries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QMetaObject>

#include <map>

#include "richtext/RichTextControl.h"
#include "view/ChatPage.h"
#include "view/SmileyImages.h"
#include "view/TabRow.h"

namespace kelvo {

struct RenderResult;

class PageStore {
public:
    // The line end every added line carries: back to black for the next.
    static constexpr std::string_view kLineEnd = "#^000000";

    PageStore(RichTextControl* control, TabRow* tabs);
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    RichTextControl* Control;
    TabRow* Tabs;
    std::uint8_t Mode = 0;
    std::uint8_t Tracking = 1;
    std::uint8_t Clearing = 0;
    ColourValue Colour = 0;
    std::uint8_t RedrawLocked = 0;
    std::uint8_t Shown = 0;
    std::int32_t Current = -1;
    std::vector<std::pair<std::string, std::unique_ptr<ChatPage>>> Pages;
    const SmileyImageSet* SmileyImages = nullptr;
    const SmileyLines* SmileyTable = nullptr;
    std::int32_t SingleLineHeight = 25;
    std::int32_t MultiLineHeight = 50;
    std::int32_t HalfHeight = 0;
    std::uint8_t NickLinks = 0;
    // The most lines (of the view, a line break starts one) a read-only
    // view page keeps, 0 for no bound. Past it a page drops its oldest
    // lines, a tenth of the bound at once, so the cost of dropping does not
    // fall on every line.
    std::int32_t MaxLines = 0;

    // Adds the page unless it is missing or a page of that name (in any
    // letter case) exists; the caller adds the tab.
    bool AddPage(std::string_view name, std::unique_ptr<ChatPage> page);
    bool ShowPage(std::string_view name);
    bool ShowPageAt(int index);
    bool SavePage(std::string_view name);
    bool SavePageAt(int index);
    // Returns the line's index in the control when it was shown at once,
    // else -1 (queued for a page not shown, or dropped for an unknown name).
    // A nonzero markKey lets SetLineMark mark the line later.
    int AddLine(std::string_view name, std::string_view line, std::uint64_t markKey = 0);
    // Sets the mark of the page's line added with markKey; nothing when no
    // such line is on the page (any more).
    void SetLineMark(std::string_view name, std::uint64_t markKey, LineMark mark);
    void CloseCurrentPage(int index);
    void ClearCurrent();
    bool ClearCurrentAndSave();
    void SetMode(int mode);
    void ChangeMode(int mode);
    void ScrollToEnd();
    void SetColour(ColourValue colour);
    void LockRedraw(bool on);
    void SaveContent(QByteArray& buffer) const;
    void LoadContent(const QByteArray& buffer);

    int PageIndex(std::string_view name) const;
    ChatPage* PageByName(std::string_view name) const;
    ChatPage* PageAt(int index) const;
    ChatPage* CurrentPage() const;

    // The control's notifications: a picture about to arrive (always let
    // in) and a picture that left.
    bool OnObjectInserting(std::uint64_t id);
    void OnObjectDeleted(std::uint64_t id, int formerIndex);

    // Ends the pass now: lays the lines out, scrolls to the end, redraws and
    // drops what is past the bound. Runs by itself when the event loop
    // comes round; anything that needs the layout calls it first.
    void FinishPass();
    bool PassOpen() const { return passOpen_; }

    // Markup of the current page (see view/Markup.h).
    void RenderMarkup();
    std::string TextAsMarkup();
    std::string SelectionAsMarkup(bool dropEntries);

private:
    // Renders the text in place from `from` on, given that the text before
    // it was rendered.
    void RenderFrom(int from, bool placeCaret);
    // The same without touching redraw, and without noting the render.
    RenderResult RenderPart(int from, bool placeCaret);
    // Notes that the control holds nothing left to render.
    void Rendered();
    // Adds a markup line at the end of the control, read and formatted;
    // its pictures get their entries. Returns the line's index, and in
    // afterLastPicture the position after its last picture (-1: none).
    int AppendMarkup(std::string_view line, std::uint64_t markKey, int* afterLastPicture);
    // The picture of an image on the control's background, made once.
    const QImage& WorkingImage(int index);
    // Shows lines that waited below rendered text.
    void RenderQueued(ChatPage& page);
    // Shows lines that waited below text that is not rendered yet.
    void RenderWithQueued(ChatPage& page);
    // Lets go of the marks of lines no longer on the page.
    void ForgetLeftMarks(ChatPage& page);
    bool RenderedUpToDate() const;
    bool ShowsFromStart() const;
    // Appends a line to the shown read-only view inside the pass's edit
    // block, opening the pass when none is open.
    int AddLineInPass(const std::string& line, std::uint64_t markKey);
    // Drops the oldest lines of the shown read-only view past MaxLines.
    void TrimShown();
    // Drops the oldest lines waiting for a read-only page past MaxLines;
    // its stored text is older still, so it goes too.
    void TrimPending(int index, ChatPage& page);
    int KeepAfterTrim() const;

    // What the last render left: the control's change count after it and
    // the page it rendered.
    std::uint64_t renderedChangeCount_ = ~std::uint64_t{0};
    int renderedPage_ = -1;
    // Smiley pictures on the background they were made for.
    std::map<int, QImage> workingImages_;
    const SmileyImageSet* workingSet_ = nullptr;
    ColourValue workingBackground_ = 0;
    // The page whose text the control holds, -1 when none.
    int heldPage_ = -1;
    QMetaObject::Connection objectDeleted_;
    // The pass's edit block is open; the end of the pass is posted to
    // passContext_ (gone with the store, so a late call finds nothing).
    bool passOpen_ = false;
    bool working_ = false;
    bool trimming_ = false;
    // The selection as the pass's last line left it.
    int passSelStart_ = 0;
    int passSelLength_ = 0;
    std::unique_ptr<QObject> passContext_;
};

} // namespace kelvo
