#include "view/PageStore.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/cp1251.h"
#include "platform/cp1251_qt.h"
#include "view/Markup.h"
#include "view/MarkupText.h"

namespace kelvo {

namespace {

// Ends an open pass before the control or its viewport handles anything
// that needs the layout: input, a resize, a paint.
class PassWatch : public QObject {
public:
    explicit PassWatch(std::function<void()> finish) : finish_(std::move(finish)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Paint:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::ToolTip:
        case QEvent::HoverMove:
            finish_();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> finish_;
};

// The looks of a read line as the control's pieces; pictures as `picture`
// makes them.
template <class MakePicture>
StyledLine StyledFor(const MarkupText& text, MakePicture picture) {
    struct Look {
        std::optional<ColourValue> Colour;
        bool Hidden = false;
        StyledLink Link = StyledLink::None;
        int Picture = -1;
        bool SameAs(const Look& o) const {
            return Picture < 0 && o.Picture < 0 && Colour == o.Colour && Hidden == o.Hidden && Link == o.Link;
        }
    };
    const size_t length = static_cast<size_t>(text.Text.size());
    std::vector<Look> looks(length);
    const auto each = [&](int start, int count, auto set) {
        for (size_t i = static_cast<size_t>(start); i < std::min(length, static_cast<size_t>(start + count)); ++i)
            set(looks[i]);
    };
    for (const ColourRun& r : text.Colours) each(r.Start, r.Length, [&](Look& l) { l.Colour = r.Colour; });
    for (const TextSpan& s : text.Hidden) each(s.Start, s.Length, [](Look& l) { l.Hidden = true; });
    for (const TextSpan& s : text.NickLinks) each(s.Start, s.Length, [](Look& l) { l.Link = StyledLink::Program; });
    for (const TextSpan& s : text.Addresses) each(s.Start, s.Length, [](Look& l) { l.Link = StyledLink::Address; });
    StyledLine line;
    line.Text = text.Text;
    for (const SmileyPicture& p : text.Pictures) {
        if (p.Position < 0 || static_cast<size_t>(p.Position) >= length) continue;
        looks[static_cast<size_t>(p.Position)].Picture = static_cast<int>(line.Pictures.size());
        line.Pictures.push_back(picture(p));
    }
    for (size_t i = 0; i < length;) {
        size_t end = i + 1;
        while (end < length && looks[end].SameAs(looks[i])) ++end;
        const Look& l = looks[i];
        line.Pieces.push_back(StyledPiece{static_cast<int>(end - i), l.Colour, l.Hidden, l.Link, l.Picture});
        i = end;
    }
    return line;
}

} // namespace

PageStore::PageStore(RichTextControl* control, TabRow* tabs) : Control(control), Tabs(tabs) {
    Control->OnObjectInserting = [this](std::uint64_t id) { return OnObjectInserting(id); };
    Control->LineMarkOf = [this](std::uint64_t key) {
        const ChatPage* page = heldPage_ >= 0 && heldPage_ == Current ? CurrentPage() : nullptr;
        if (!page) return LineMark{};
        const auto it = page->Marks.find(key);
        return it == page->Marks.end() ? LineMark{} : it->second;
    };
    objectDeleted_ = QObject::connect(Control, &RichTextControl::objectDeleted,
                                      [this](std::uint64_t id, int index) { OnObjectDeleted(id, index); });
    passContext_ = std::make_unique<PassWatch>([this] {
        if (!working_) FinishPass();
    });
    Control->installEventFilter(passContext_.get());
    Control->viewport()->installEventFilter(passContext_.get());
}

PageStore::~PageStore() {
    if (passOpen_) {
        passOpen_ = false;
        Control->EndBatch();
        LockRedraw(false);
    }
    passContext_.reset();  // takes its event filters and the posted end of the pass along
    Control->OnObjectInserting = nullptr;
    Control->LineMarkOf = nullptr;
    QObject::disconnect(objectDeleted_);
}

int PageStore::PageIndex(std::string_view name) const {
    for (size_t i = 0; i < Pages.size(); ++i)
        if (Cp1251EqualNoCase(Pages[i].first, name)) return static_cast<int>(i);
    return -1;
}

ChatPage* PageStore::PageByName(std::string_view name) const { return PageAt(PageIndex(name)); }

ChatPage* PageStore::PageAt(int index) const {
    if (index < 0 || index >= static_cast<int>(Pages.size())) return nullptr;
    return Pages[static_cast<size_t>(index)].second.get();
}

ChatPage* PageStore::CurrentPage() const { return PageAt(Current); }

bool PageStore::AddPage(std::string_view name, std::unique_ptr<ChatPage> page) {
    if (!page || PageIndex(name) >= 0) return false;
    Pages.emplace_back(std::string(name), std::move(page));
    return true;
}

bool PageStore::ShowPage(std::string_view name) {
    const int index = PageIndex(name);
    if (index < 0) {
        Tracking = 0;
        return false;
    }
    return ShowPageAt(index);
}

bool PageStore::ShowPageAt(int index) {
    FinishPass();
    Tracking = 0;
    ChatPage* page = PageAt(index);
    if (!page) return false;
    // The tab change saves the page it leaves; a page still in the control
    // here (shown again without that) is saved too, not thrown away with
    // its pictures.
    if (heldPage_ >= 0) SavePageAt(heldPage_);
    Current = index;
    Control->Clear();
    heldPage_ = index;
    LockRedraw(true);
    if (Tabs) Tabs->SelectTab(index);
    SetMode(page->Mode);
    LoadContent(page->Content);
    Control->RestoreLineMarkKeys(page->ContentMarks);
    const bool hadPending = !page->Pending.empty();
    // Stored text that was rendered before it was saved has nothing left to
    // render: the lines that waited are added as a line for a shown page is.
    if (page->ContentRendered || Control->TextLength() == 0)
        RenderQueued(*page);
    else
        RenderWithQueued(*page);
    TrimShown();
    if (Mode == kModeMessagePage && hadPending) {
        // The received text is protected; the user writes before it.
        page->ProtectedLength = Control->TextLengthCrLf();
        Control->SetRangeProtected(0, Control->TextLength(), true);
        page->AllowProtectedChange = 1;
        Control->SetSelection(0, 0, true);
        Control->SetSelProtected(false);
    }
    page->Pending.clear();
    page->PendingKeys.clear();
    if (ShowsFromStart()) Control->SetSelection(0, 0, true);
    LockRedraw(false);
    return true;
}

bool PageStore::SavePage(std::string_view name) {
    const int index = PageIndex(name);
    if (index < 0) {
        Tracking = 0;
        return false;
    }
    return SavePageAt(index);
}

// Only the page the control holds is saved: saving a page whose text is
// not in the control (already saved, or another page shown) would replace
// its text, and leave its picture entries without pictures.
bool PageStore::SavePageAt(int index) {
    FinishPass();
    Tracking = 0;
    ChatPage* page = PageAt(index);
    if (!page) return false;
    if (index != heldPage_) return true;
    page->ContentRendered = RenderedUpToDate() ? 1 : 0;
    SaveContent(page->Content);
    page->ContentMarks = Control->LineMarkKeys();
    Control->Clear();
    heldPage_ = -1;
    return true;
}

int PageStore::AddLine(std::string_view name, std::string_view line, std::uint64_t markKey) {
    const int index = PageIndex(name);
    ChatPage* page = PageAt(index);
    if (!page) return -1;
    if (markKey != 0) page->Marks[markKey] = LineMark{};
    std::string full(line);
    full += kLineEnd;
    // A line for a page whose text is not in the control (not current, the
    // window hidden, or saved and not shown again yet) waits in the page.
    if (index != Current || !Shown || index != heldPage_) {
        page->Pending.push_back(std::move(full));
        page->PendingKeys.push_back(markKey);
        TrimPending(index, *page);
        return -1;
    }
    if (Mode == kModeReadOnlyView) return AddLineInPass(full, markKey);
    LockRedraw(true);
    // Text the store did not put there is rendered first (someone changed
    // the control since the last render).
    if (!RenderedUpToDate()) RenderPart(0, false);
    int afterLastPicture = -1;
    const int lineIndex = AppendMarkup(full, markKey, &afterLastPicture);
    if (afterLastPicture >= 0) Control->SetSelection(afterLastPicture, 0, true);
    Rendered();
    ScrollToEnd();
    LockRedraw(false);
    return lineIndex;
}

void PageStore::SetLineMark(std::string_view name, std::uint64_t markKey, LineMark mark) {
    const int index = PageIndex(name);
    ChatPage* page = PageAt(index);
    if (!page || markKey == 0) return;
    const auto it = page->Marks.find(markKey);
    if (it == page->Marks.end() || it->second == mark) return;
    it->second = std::move(mark);
    if (index == Current && index == heldPage_) Control->UpdateLineMarks();
}

void PageStore::CloseCurrentPage(int index) {
    FinishPass();
    if (index < 0 || index >= static_cast<int>(Pages.size())) return;
    if (ChatPage* page = CurrentPage()) page->AllowProtectedChange = 1;
    if (Tabs) Tabs->DeleteTab(index);
    Tracking = 0;  // the closed page's pictures leave with it
    Pages.erase(Pages.begin() + index);
    if (heldPage_ == index) heldPage_ = -1;
    else if (heldPage_ > index) --heldPage_;
    while (Current >= static_cast<int>(Pages.size()) && Current >= 0) --Current;
    if (ChatPage* page = CurrentPage()) {
        page->AllowProtectedChange = 1;
        if (Tabs) Tabs->SelectTab(Current);
        ShowPageAt(Current);
    } else {
        Control->Clear();
        heldPage_ = -1;
    }
}

void PageStore::ClearCurrent() {
    FinishPass();
    Clearing = 1;
    Control->Clear();
    ChatPage* page = CurrentPage();
    if (!page) return;
    page->Pictures.clear();
    ForgetLeftMarks(*page);
    if (Mode == kModeReadOnlyView) {
        SaveContent(page->Content);
        page->ContentMarks.clear();
        page->ContentRendered = 1;
    }
}

bool PageStore::ClearCurrentAndSave() {
    FinishPass();
    Clearing = 1;
    Control->Clear();
    ChatPage* page = CurrentPage();
    if (page) {
        page->Pictures.clear();
        if (Current != heldPage_) {  // saved already: empty it there
            page->Content.clear();
            page->ContentMarks.clear();
            page->ContentRendered = 1;
        }
        ForgetLeftMarks(*page);
    }
    return SavePageAt(Current);
}

void PageStore::SetMode(int mode) {
    FinishPass();
    if (mode < 0 || mode > kModeReadOnlyView) {
        Mode = static_cast<std::uint8_t>(mode);
        return;
    }
    const bool editor = mode != kModeReadOnlyView;
    Control->SetReadOnlyView(!editor);
    Control->SetWantReturns(mode != kModeSingleLine);
    Control->SetWordWrap(mode != kModeSingleLine);
    const int height = mode == kModeSingleLine  ? SingleLineHeight
                       : mode == kModeMultiLine ? MultiLineHeight
                       : mode == kModeMessagePage ? HalfHeight
                                                  : 0;
    if (editor && height > 0) Control->setFixedHeight(height);
    if (!editor) {
        // The read-only view fills the chat area.
        Control->setMinimumHeight(0);
        Control->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (editor) {
        Control->SetFontColour(Colour);
        Control->SetTypingColour(Colour);
    } else {
        Control->SetFontColour(0);
    }
    Mode = static_cast<std::uint8_t>(mode);
}

void PageStore::ChangeMode(int mode) {
    FinishPass();
    QByteArray buffer;
    SaveContent(buffer);
    const auto marks = Control->LineMarkKeys();
    const int selStart = Control->SelStart(), selLength = Control->SelLength();
    SetMode(mode);
    LoadContent(buffer);
    Control->RestoreLineMarkKeys(marks);
    Control->SetSelection(selStart, selLength);
    if (ChatPage* page = CurrentPage()) page->Mode = static_cast<std::uint8_t>(mode);
}

void PageStore::ScrollToEnd() {
    FinishPass();
    LockRedraw(true);
    if (Mode == kModeReadOnlyView) Control->SetSelection(Control->TextLength(), 0, true);
    LockRedraw(false);
}

void PageStore::SetColour(ColourValue colour) {
    Colour = colour;
    if (Mode == kModeReadOnlyView) return;
    Control->SetFontColour(colour);
    Control->SetTypingColour(colour);
}

void PageStore::LockRedraw(bool on) {
    Control->SuspendRedraw(on);
    RedrawLocked = on ? 1 : 0;
}

void PageStore::SaveContent(QByteArray& buffer) const { buffer = Control->SaveContent(); }

void PageStore::LoadContent(const QByteArray& buffer) {
    FinishPass();
    Control->LoadContent(buffer);
}

bool PageStore::OnObjectInserting(std::uint64_t) {
    Tracking = 1;
    Clearing = 0;
    return true;
}

// A picture left the text: its entry leaves the current page's list, once.
// The entry is found by the picture's identity, so an entry that
// SelectionAsMarkup dropped already is not followed by a second removal.
void PageStore::OnObjectDeleted(std::uint64_t id, int formerIndex) {
    ChatPage* page = CurrentPage();
    if (!Tracking || Clearing || trimming_ || !page) return;
    auto& list = page->Pictures;
    if (formerIndex >= 0 && formerIndex < static_cast<int>(list.size()) &&
        list[static_cast<size_t>(formerIndex)].ObjectId == id) {
        list.erase(list.begin() + formerIndex);
    } else {
        std::erase_if(list, [id](const PictureEntry& e) { return e.ObjectId == id; });
    }
}

// A message page and the read-only view are shown from their start; the
// editors keep the caret where the render left it.
bool PageStore::ShowsFromStart() const { return Mode == kModeMessagePage || Mode == kModeReadOnlyView; }

bool PageStore::RenderedUpToDate() const {
    return renderedPage_ == Current && renderedChangeCount_ == Control->ChangeCount();
}

void PageStore::RenderMarkup() {
    FinishPass();
    RenderFrom(0, true);
}

void PageStore::RenderFrom(int from, bool placeCaret) {
    LockRedraw(true);
    RenderPart(from, placeCaret);
    LockRedraw(false);
    Rendered();
}

RenderResult PageStore::RenderPart(int from, bool placeCaret) {
    ChatPage* page = CurrentPage();
    return RenderPasses(*Control, page ? &page->Pictures : nullptr, SmileyTable, SmileyImages, NickLinks != 0, from,
                        from, placeCaret);
}

void PageStore::Rendered() {
    renderedPage_ = Current;
    renderedChangeCount_ = Control->ChangeCount();
}

const QImage& PageStore::WorkingImage(int index) {
    const ColourValue background = Control->BackgroundColour();
    if (workingSet_ != SmileyImages || workingBackground_ != background ||
        (!workingImages_.empty() && SmileyImages && !SmileyImages->empty() &&
         workingImages_.begin()->second.size() != SmileyImages->front().size())) {
        workingImages_.clear();
        workingSet_ = SmileyImages;
        workingBackground_ = background;
    }
    auto it = workingImages_.find(index);
    if (it == workingImages_.end()) {
        const SmileyImageSet& images = *SmileyImages;
        QImage bitmap(images.front().size(), QImage::Format_RGB32);
        bitmap.fill(QColorFromColourValue(background));
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, images[static_cast<size_t>(index)]);
        painter.end();
        it = workingImages_.emplace(index, std::move(bitmap)).first;
    }
    return it->second;
}

int PageStore::AppendMarkup(std::string_view line, std::uint64_t markKey, int* afterLastPicture) {
    ChatPage* page = CurrentPage();
    const bool smileys = page && SmileyTable && SmileyImages && !SmileyImages->empty();
    MarkupRules rules;
    rules.NickLinks = NickLinks != 0;
    rules.Smileys = smileys ? SmileyTable : nullptr;
    rules.ImageCount = smileys ? static_cast<int>(SmileyImages->size()) : 0;
    const MarkupText text = ParseMarkup(line, rules);
    const QString backgroundKey = QString::number(Control->BackgroundColour(), 16);
    const StyledLine styled = StyledFor(text, [&](const SmileyPicture& p) {
        return StyledPicture{QString::number(p.Image) + QChar('/') + backgroundKey, WorkingImage(p.Image), p.Code,
                             FromCp1251(p.Code)};
    });
    const size_t at = page ? std::min(page->Pictures.size(), static_cast<size_t>(Control->ObjectCount())) : 0;
    const RichTextControl::AppendedLine added = Control->AppendStyledLine(styled, markKey);
    if (afterLastPicture) *afterLastPicture = added.Pictures.empty() ? -1 : added.Pictures.back().Position + 1;
    if (page && !added.Pictures.empty()) {
        std::vector<PictureEntry> entries;
        size_t next = 0;
        for (const EmbeddedObject& o : added.Pictures) {
            while (next < text.Pictures.size() && text.Pictures[next].Position < o.Position - added.Start) ++next;
            if (next >= text.Pictures.size()) break;
            entries.push_back(PictureEntry{o.Position, text.Pictures[next].Code, o.Id});
        }
        page->Pictures.insert(page->Pictures.begin() + static_cast<std::ptrdiff_t>(at), entries.begin(), entries.end());
    }
    return added.Line;
}

void PageStore::ForgetLeftMarks(ChatPage& page) {
    if (page.Marks.empty()) return;
    std::unordered_set<std::uint64_t> kept(page.PendingKeys.begin(), page.PendingKeys.end());
    if (PageAt(heldPage_) == &page)
        for (const auto& [line, key] : Control->LineMarkKeys()) kept.insert(key);
    else
        for (const auto& [line, key] : page.ContentMarks) kept.insert(key);
    std::erase_if(page.Marks, [&](const auto& mark) { return kept.count(mark.first) == 0; });
}

// Line by line, as appending them would: one batch, so the document is
// laid out once, at the end.
void PageStore::RenderQueued(ChatPage& page) {
    int afterLastPicture = -1;
    Control->BeginBatch();
    for (size_t i = 0; i < page.Pending.size(); ++i) {
        int after = -1;
        AppendMarkup(page.Pending[i], i < page.PendingKeys.size() ? page.PendingKeys[i] : 0, &after);
        if (after >= 0) afterLastPicture = after;
    }
    Control->EndBatch();
    if (afterLastPicture >= 0 && !ShowsFromStart()) Control->SetSelection(afterLastPicture, 0, true);
    Rendered();
}

// Stored text that still holds markup (typed, not rendered yet) is
// rendered in place first.
void PageStore::RenderWithQueued(ChatPage& page) {
    Control->BeginBatch();
    int afterLastPicture = RenderPart(0, false).AfterLastPicture;
    for (size_t i = 0; i < page.Pending.size(); ++i) {
        int after = -1;
        AppendMarkup(page.Pending[i], i < page.PendingKeys.size() ? page.PendingKeys[i] : 0, &after);
        if (after >= 0) afterLastPicture = after;
    }
    Control->EndBatch();
    if (afterLastPicture >= 0 && !ShowsFromStart()) Control->SetSelection(afterLastPicture, 0, true);
    Rendered();
}

std::string PageStore::TextAsMarkup() {
    FinishPass();
    ChatPage* page = CurrentPage();
    PictureList none;
    LockRedraw(true);
    std::string out = kelvo::TextAsMarkup(*Control, page ? page->Pictures : none);
    LockRedraw(false);
    return out;
}

std::string PageStore::SelectionAsMarkup(bool dropEntries) {
    FinishPass();
    ChatPage* page = CurrentPage();
    PictureList none;
    LockRedraw(true);
    std::string out = kelvo::SelectionAsMarkup(*Control, page ? page->Pictures : none, dropEntries);
    LockRedraw(false);
    return out;
}

// --- The pass and the bound --------------------------------------------------

int PageStore::AddLineInPass(const std::string& line, std::uint64_t markKey) {
    working_ = true;
    if (!passOpen_) {
        passOpen_ = true;
        LockRedraw(true);
        Control->BeginBatch();
        QTimer::singleShot(0, passContext_.get(), [this] { FinishPass(); });
    }
    // Text the store did not put there is rendered first. The caret goes
    // to the end when the pass ends.
    if (!RenderedUpToDate()) RenderPart(0, false);
    const int lineIndex = AppendMarkup(line, markKey, nullptr);
    Rendered();
    passSelStart_ = Control->SelStart();
    passSelLength_ = Control->SelLength();
    working_ = false;
    return lineIndex;
}

void PageStore::FinishPass() {
    if (!passOpen_ || working_) return;
    working_ = true;
    passOpen_ = false;
    // Closing the edit block is a change the store made: a render that was
    // up to date stays so.
    const bool upToDate = RenderedUpToDate();
    Control->EndBatch();
    if (upToDate) Rendered();
    TrimShown();
    // The caret at the end of the read-only view, shown; unless the user
    // selected something since the pass's last line came.
    const bool selectionKept = Control->SelStart() == passSelStart_ && Control->SelLength() == passSelLength_;
    if (Mode == kModeReadOnlyView && selectionKept) Control->SetSelection(Control->TextLength(), 0, true);
    LockRedraw(false);
    working_ = false;
}

int PageStore::KeepAfterTrim() const { return std::max(1, MaxLines - MaxLines / 10); }

void PageStore::TrimShown() {
    ChatPage* page = CurrentPage();
    if (MaxLines <= 0 || Mode != kModeReadOnlyView || !page || heldPage_ != Current) return;
    QTextDocument* doc = Control->document();
    const int lines = doc->blockCount();
    if (lines <= MaxLines) return;
    const QTextBlock firstKept = doc->findBlockByNumber(lines - KeepAfterTrim());
    const int cut = firstKept.position();
    // What the user looks at stays in view: at the end the view follows
    // the end; above it, it moves up by the height of what leaves.
    QScrollBar* bar = Control->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int leaving = static_cast<int>(doc->documentLayout()->blockBoundingRect(firstKept).top());
    const int before = bar->value();
    const bool upToDate = RenderedUpToDate();
    // The entries of the pictures that leave go first, all at once; the
    // control's reports of them find nothing left to remove.
    const int pictures = Control->ObjectIndexAfter(cut - 1);
    std::unordered_set<std::uint64_t> leavingIds;
    for (int i = 0; i < pictures; ++i) leavingIds.insert(Control->Objects()[static_cast<size_t>(i)].Id);
    std::erase_if(page->Pictures, [&](const PictureEntry& e) { return leavingIds.count(e.ObjectId) > 0; });
    for (PictureEntry& e : page->Pictures) e.Position = std::max(0, e.Position - cut);
    trimming_ = true;
    Control->DropRange(0, cut);
    trimming_ = false;
    ForgetLeftMarks(*page);
    if (upToDate) Rendered();
    if (atEnd) bar->setValue(bar->maximum());
    else bar->setValue(std::max(0, before - leaving));
}

void PageStore::TrimPending(int index, ChatPage& page) {
    if (MaxLines <= 0 || page.Mode != kModeReadOnlyView || static_cast<int>(page.Pending.size()) <= MaxLines) return;
    const size_t drop = page.Pending.size() - static_cast<size_t>(KeepAfterTrim());
    page.Pending.erase(page.Pending.begin(), page.Pending.begin() + static_cast<std::ptrdiff_t>(drop));
    page.PendingKeys.erase(page.PendingKeys.begin(),
                           page.PendingKeys.begin() + static_cast<std::ptrdiff_t>(std::min(drop, page.PendingKeys.size())));
    // Every kept line is a line at least: the stored text would be dropped
    // when shown, so it goes now (unless the control holds it).
    if (index != heldPage_) {
        page.Content.clear();
        page.ContentMarks.clear();
        page.Pictures.clear();
        page.ContentRendered = 1;
    }
    ForgetLeftMarks(page);
}

} // namespace kelvo
