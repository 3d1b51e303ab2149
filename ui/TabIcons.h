#pragma once
// A tab shows its page's icon: after an IconIndex changed, or tabs came or
// went, each tab takes the picture of the page at its position.

class QTabBar;

namespace kelvo {

class ImageList;
class PageStore;

// OnStatusChange for one tab row and its store.
void RefreshTabIcons(const PageStore& store, QTabBar& row, const ImageList& images);

} // namespace kelvo
