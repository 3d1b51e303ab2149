/*
 * Copies page icons to tabs by position, stopping at the shorter of store and row when their
 * counts differ.
 */
#include "ui/TabIcons.h"

#include <QTabBar>

#include "ui/ImageList.h"
#include "view/PageStore.h"

namespace kelvo {

void RefreshTabIcons(const PageStore& store, QTabBar& row, const ImageList& images) {
    const int n = std::min(static_cast<int>(store.Pages.size()), row.count());
    for (int i = 0; i < n; ++i) row.setTabIcon(i, images.Icon(store.Pages[static_cast<size_t>(i)].second->IconIndex));
}

} // namespace kelvo
