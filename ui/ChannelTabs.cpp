/*
 * Keeps the tab row and the page store in step: a tab and its page share one index, and the
 * store's Current is the selected one. Every switch first saves the page being left and then runs
 * ChangeStep, whether the row or the program began it. Joining and leaving change both sides with
 * the row's signals blocked, then report the new list of names.
 */
#include "ui/ChannelTabs.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QWidget>

#include <memory>

#include "chat/ChatScreen.h"
#include "platform/cp1251_qt.h"
#include "ui/PlainText.h"
#include "ui/TabIcons.h"
#include "ui/WindowCaption.h"
#include "view/PageStore.h"

namespace kelvo {

ChannelTabs::ChannelTabs(PageStore& store, QTabBar& row, const ImageList& images, WindowCaption& caption)
    : store_(store), row_(row), images_(images), caption_(caption) {}

int ChannelTabs::Selected() const { return store_.Current; }

// Names come from the store, not from the row, whose text is altered for display.
std::string ChannelTabs::Name(int index) const {
    if (index < 0 || index >= static_cast<int>(store_.Pages.size())) return {};
    return store_.Pages[static_cast<size_t>(index)].first;
}

void ChannelTabs::RowChanged(int index) {
    if (index == store_.Current) return;
    // Must come before ChangeStep, while Current still names the page being left.
    store_.SavePageAt(store_.Current);
    ChangeStep(index);
}

void ChannelTabs::ChangeStep(int index) {
    store_.ShowPageAt(index);
    caption_.ForChannelTab(index, Name(index));
    if (TopicButton) TopicButton->setEnabled(index > 0);
    if (ConsoleButton) ConsoleButton->setEnabled(index == 0);
    store_.ScrollToEnd();
    if (Shown) Shown();
}

void ChannelTabs::MarkSelectedRead() {
    if (ChatPage* page = store_.CurrentPage())
        page->IconIndex = static_cast<int>(store_.Current == 0 ? IconRole::Console : IconRole::ReadChannel);
}

void ChannelTabs::MousePressed() {
    MarkSelectedRead();
    if (FocusComposer) FocusComposer();
    RefreshIcons();
}

// Unlike RowChanged, this runs in full even for the tab already shown, and it also marks the tab
// read.
bool ChannelTabs::Select(int index) {
    if (index < 0 || index >= row_.count() || index >= static_cast<int>(store_.Pages.size())) return false;
    store_.SavePageAt(store_.Current);
    if (store_.Tabs) store_.Tabs->SelectTab(index);
    ChangeStep(index);
    MarkSelectedRead();
    if (FocusComposer) FocusComposer();
    RefreshIcons();
    return true;
}

void ChannelTabs::RefreshIcons() { RefreshTabIcons(store_, row_, images_); }

std::vector<std::string> ChannelTabs::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, page] : store_.Pages) names.push_back(name);
    return names;
}

bool ChannelTabs::Join(const std::string& channel) {
    auto page = std::make_unique<ChatPage>();
    page->Mode = kModeReadOnlyView;
    page->IconIndex = static_cast<int>(IconRole::Channel);
    // The page goes in first, so a refused name leaves the row untouched.
    if (!store_.AddPage(channel, std::move(page))) return false;
    {
        const QSignalBlocker quiet(&row_);
        row_.addTab(PlainMnemonicText(FromCp1251(channel)));
    }
    Select(row_.count() - 1);
    if (ChannelsChanged) ChannelsChanged(Names());
    return true;
}

bool ChannelTabs::Leave(const std::string& channel) {
    const int index = store_.PageIndex(channel);
    if (index <= 0 || index >= row_.count()) return false;
    const bool wasSelected = index == store_.Current;
    // The tab to show is remembered by name, because indexes shift on removal. With "#", "a", "b",
    // "c", leaving "a" while "c" (3) is shown finds "c" again at 2; leaving "b" while it is shown
    // picks "a". As index is at least 1 here, index - 1 always exists.
    const std::string keep = Name(wasSelected ? index - 1 : store_.Current);
    // The shown page goes back into its store, so nothing is held while
    // the pages move.
    store_.SavePageAt(store_.Current);
    {
        // Removing the current tab makes QTabBar choose another and signal it, which must not
        // start a switch halfway through the change.
        const QSignalBlocker quiet(&row_);
        store_.Pages.erase(store_.Pages.begin() + index);
        row_.removeTab(index);
    }
    const int next = store_.PageIndex(keep);
    if (wasSelected) {
        Select(next);
    } else {
        const QSignalBlocker quiet(&row_);
        // The same page is shown again under its new index, so caption, focus and Shown are left
        // alone.
        store_.ShowPageAt(next);
        RefreshIcons();
    }
    if (ChannelsChanged) ChannelsChanged(Names());
    return true;
}

} // namespace kelvo
