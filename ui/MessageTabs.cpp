/*
 * Keeps a row of tabs and the page store in step, so that tab i stands for page i, with the
 * composer page "~" at 0. A switch, made by the row or through Select, saves the page being left
 * before the next one is shown, then calls PageChanged. Conversations and both kinds of mark are
 * held by page name, not by index, so they survive tabs moving. Marks whose page has gone are
 * dropped at the next update, and each paint of the row checks the arrow again.
 */
#include "ui/MessageTabs.h"

#include <QEvent>
#include <QMenu>
#include <QPalette>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

#include <memory>

#include "chat/ChatScreen.h"
#include "platform/cp1251_qt.h"
#include "ui/PlainText.h"
#include "ui/TabIcons.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// The row's paints: every scroll, resize and tab change repaints it.
class RowPaints : public QObject {
public:
    RowPaints(QTabBar& row, std::function<void()> painted) : painted_(std::move(painted)) {
        row.installEventFilter(this);
    }

protected:
    // The filter runs before the row gets the event, and the base class returns false, so the row
    // still paints itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

// The colour of the mark: the unread channel tab's orange.
const QColor kArrowMark(0xFF, 0xB0, 0x40);
// The title of a tab with a message not read yet.
const QColor kUnreadTab(0xC0, 0x40, 0x00);

} // namespace

MessageTabs::MessageTabs(PageStore& store, QTabBar& row, const ImageList& images, QMenu& messageTabMenu)
    : store_(store), row_(row), images_(images), menu_(messageTabMenu),
      watch_(std::make_unique<RowPaints>(row, [this] { UpdateArrowMark(); })) {}

MessageTabs::~MessageTabs() { row_.removeEventFilter(watch_.get()); }

// Works on store_.Current, so it must run before ShowPageAt. The flag is set before the save,
// while the page is still the current one.
void MessageTabs::SaveLeftPage() {
    if (ChatPage* page = store_.CurrentPage()) page->AllowProtectedChange = 1;
    store_.SavePageAt(store_.Current);
}

void MessageTabs::RowChanged(int index) {
    UpdateArrowMark();
    UpdateUnreadMarks();
    if (index == store_.Current) return;
    SaveLeftPage();
    store_.ShowPageAt(index);
    if (PageChanged) PageChanged();
}

void MessageTabs::MousePressed() {
    if (FocusComposer) FocusComposer();
    RefreshIcons();
}

void MessageTabs::MouseReleased(Qt::MouseButton button, const QPoint& position) {
    if (button != Qt::RightButton) return;
    OpenMenu(row_.tabAt(position), row_.mapToGlobal(position));
}

void MessageTabs::OpenMenu(int index, const QPoint& globalPosition) {
    // tabAt gives -1 beside the tabs and "~" is 0, so one test turns both away. The tab must be
    // the selected one because CloseCurrent and SendAndClose act on the current page, not on the
    // tab under the pointer.
    if (index <= 0 || index != row_.currentIndex()) return;
    menu_.popup(globalPosition);
}

bool MessageTabs::Select(int index) {
    if (index < 0 || index >= row_.count() || index >= static_cast<int>(store_.Pages.size())) return false;
    SaveLeftPage();
    if (store_.Tabs) store_.Tabs->SelectTab(index);
    store_.ShowPageAt(index);
    if (PageChanged) PageChanged();
    if (FocusComposer) FocusComposer();
    RefreshIcons();
    return true;
}

void MessageTabs::CloseCurrent() {
    if (store_.Current <= 0) return;
    // The name is read from the store, so this comes before the page is closed. It may still be in
    // unread_ and unseen_; RefreshIcons clears it there.
    conversations_.erase(store_.Pages[static_cast<std::size_t>(store_.Current)].first);
    store_.CloseCurrentPage(store_.Current);
    if (PageChanged) PageChanged();
    RefreshIcons();
}

void MessageTabs::SendAndClose() {
    if (SendShownPage) SendShownPage();
    CloseCurrent();
}

bool MessageTabs::AddConversation(const Conversation& conversation, const std::string& caption, IconRole icon) {
    if (const std::string open = PageOf(conversation); !open.empty()) {
        // A person writes from where it is now: replies follow it there.
        if (conversation.Kind == ConversationKind::Person) {
            conversations_[open] = conversation;
            store_.PageByName(open)->Recipients = RecipientsOf(conversation);
        }
        // A message on a page that is not in front marks its tab, as a new
        // tab would have been noticed.
        if (store_.PageIndex(open) != row_.currentIndex()) {
            // unread_ colours the title until the tab is selected; unseen_ lasts only until the
            // tab is selected or shown whole in the row.
            unread_.insert(open);
            unseen_.insert(open);
            UpdateUnreadMarks();
            UpdateArrowMark();
        }
        return false;
    }
    auto page = std::make_unique<ChatPage>();
    page->Mode = kModeMessagePage;
    page->IconIndex = static_cast<int>(icon);
    page->Recipients = RecipientsOf(conversation);
    page->MultiAddress = conversation.ToEveryone() ? 1 : 0;
    // A person's page is named by a counter that never goes back: the first is "~1", and after it
    // is closed the next is "~2". The nick is only in the title and the conversation, so a rename
    // leaves the key alone.
    const std::string name = conversation.Kind == ConversationKind::Person ? "~" + std::to_string(++personPages_)
                                                                            : caption;
    if (!store_.AddPage(name, std::move(page))) return false;
    conversations_[name] = conversation;
    {
        // The new tab opens unselected, so the row must not signal a change that would make
        // RowChanged switch pages.
        const QSignalBlocker quiet(&row_);
        const int index = row_.addTab(PlainMnemonicText(FromCp1251(caption)));
        if (PageTip) row_.setTabToolTip(index, FromCp1251(PageTip()));
    }
    unseen_.insert(name);
    UpdateArrowMark();
    return true;
}

void MessageTabs::UpdateArrowMark() {
    // The arrows sit together at the row's right end; tabs show left of them.
    const auto* left = row_.findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
    auto* right = row_.findChild<QToolButton*>(QStringLiteral("ScrollRightButton"));
    const bool arrows = left && right && left->isVisible();
    // With the arrows shown, tabs are visible only up to the left arrow: if it is at x 300, a tab
    // whose right edge is 299 is seen and one ending at 300 is not.
    const int shownUpTo = arrows ? left->x() : row_.width();
    bool pastTheEnd = false;
    for (auto page = unseen_.begin(); page != unseen_.end();) {
        const int index = store_.PageIndex(*page);
        if (index < 0 || index >= row_.count()) {
            page = unseen_.erase(page);
            continue;
        }
        const QRect tab = row_.tabRect(index);
        const bool seen = index == row_.currentIndex() || (row_.isVisible() && tab.left() >= 0 && tab.right() < shownUpTo);
        if (seen) {
            page = unseen_.erase(page);
            continue;
        }
        // A tab scrolled off to the left has a negative left edge; it stays unseen, but the right
        // arrow does not lead to it.
        pastTheEnd = pastTheEnd || tab.left() >= 0;
        ++page;
    }
    const bool mark = arrows && pastTheEnd;
    // This runs on each paint of the row, so the palette is touched only when the mark changes;
    // setting it each time could ask for another paint.
    if (mark == arrowMarked_ || !right) return;
    arrowMarked_ = mark;
    QPalette palette = row_.palette();
    if (mark) {
        palette.setColor(QPalette::Button, kArrowMark);
        palette.setColor(QPalette::Window, kArrowMark);
    }
    right->setPalette(palette);
    right->setAutoFillBackground(mark);
}

std::string MessageTabs::PageOf(const Conversation& conversation) const {
    for (const auto& [name, shown] : conversations_)
        if (shown == conversation && store_.PageIndex(name) > 0) return name;
    return {};
}

const Conversation* MessageTabs::ConversationOf(std::string_view page) const {
    const auto found = conversations_.find(std::string(page));
    // The pointer returned below leads into the map: it holds until CloseCurrent erases the entry,
    // and adding other conversations does not move it.
    if (found == conversations_.end() || store_.PageIndex(page) <= 0) return nullptr;
    return &found->second;
}

void MessageTabs::PeerRenamed(const std::string& oldNick, const std::string& newNick) {
    if (oldNick == newNick) return;
    const std::string page = PageOf(Conversation::Person(oldNick, {}));
    // A page already open for the new nick keeps its own; the old one stays as it was.
    if (page.empty() || !PageOf(Conversation::Person(newNick, {})).empty()) return;
    Conversation& conversation = conversations_[page];
    conversation.Peers.front().Nick = newNick;
    const int index = store_.PageIndex(page);
    if (index < row_.count()) row_.setTabText(index, PlainMnemonicText(FromCp1251(newNick)));
}

void MessageTabs::UpdateUnreadMarks() {
    for (auto page = unread_.begin(); page != unread_.end();) {
        const int index = store_.PageIndex(*page);
        const bool gone = index < 0 || index >= row_.count();
        const bool read = !gone && index == row_.currentIndex();
        // An invalid QColor gives the tab its default text colour back.
        if (!gone) row_.setTabTextColor(index, read ? QColor() : kUnreadTab);
        page = gone || read ? unread_.erase(page) : std::next(page);
    }
}

void MessageTabs::RefreshIcons() {
    UpdateUnreadMarks();
    RefreshTabIcons(store_, row_, images_);
    // Every change of the row ends here: the selection, a tab that came or went.
    UpdateArrowMark();
}

} // namespace kelvo
