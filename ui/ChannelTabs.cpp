#include "ui/ChannelTabs.h"

#include <QTabBar>
#include <QWidget>

#include "chat/ChatScreen.h"
#include "ui/TabIcons.h"
#include "ui/WindowCaption.h"
#include "view/PageStore.h"

namespace kelvo {

ChannelTabs::ChannelTabs(PageStore& store, QTabBar& row, const ImageList& images, WindowCaption& caption)
    : store_(store), row_(row), images_(images), caption_(caption) {}

int ChannelTabs::Selected() const { return store_.Current; }

std::string ChannelTabs::Name(int index) const {
    if (index < 0 || index >= static_cast<int>(store_.Pages.size())) return {};
    return store_.Pages[static_cast<size_t>(index)].first;
}

void ChannelTabs::RowChanged(int index) {
    if (index == store_.Current) return;
    store_.SavePageAt(store_.Current);
    ChangeStep(index);
}

void ChannelTabs::ChangeStep(int index) {
    store_.ShowPageAt(index);
    caption_.ForChannelTab(index, Name(index));
    if (TopicButton) TopicButton->setEnabled(index > 0);
    if (ConsoleButton) ConsoleButton->setEnabled(index == 0);
    store_.ScrollToEnd();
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

} // namespace kelvo
