#include "ui/MessageTabs.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTabBar>

#include <memory>

#include "chat/ChatScreen.h"
#include "platform/cp1251_qt.h"
#include "ui/PlainText.h"
#include "ui/TabIcons.h"
#include "view/PageStore.h"

namespace kelvo {

MessageTabs::MessageTabs(PageStore& store, QTabBar& row, const ImageList& images, QMenu& messageTabMenu)
    : store_(store), row_(row), images_(images), menu_(messageTabMenu) {}

void MessageTabs::SaveLeftPage() {
    if (ChatPage* page = store_.CurrentPage()) page->AllowProtectedChange = 1;
    store_.SavePageAt(store_.Current);
}

void MessageTabs::RowChanged(int index) {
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
    const int index = row_.tabAt(position);
    if (index <= 0 || index != row_.currentIndex()) return;
    menu_.popup(row_.mapToGlobal(position));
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
    store_.CloseCurrentPage(store_.Current);
    if (PageChanged) PageChanged();
    RefreshIcons();
}

void MessageTabs::SendAndClose() {
    if (SendShownPage) SendShownPage();
    CloseCurrent();
}

bool MessageTabs::AddConversation(const std::string& caption, IconRole icon, const std::string& recipients,
                                  bool multiAddress) {
    auto page = std::make_unique<ChatPage>();
    page->Mode = kModeMessagePage;
    page->IconIndex = static_cast<int>(icon);
    page->Recipients = recipients;
    page->MultiAddress = multiAddress ? 1 : 0;
    if (!store_.AddPage(caption, std::move(page))) return false;
    const QSignalBlocker quiet(&row_);
    row_.addTab(PlainMnemonicText(FromCp1251(caption)));
    return true;
}

void MessageTabs::RefreshIcons() { RefreshTabIcons(store_, row_, images_); }

} // namespace kelvo
