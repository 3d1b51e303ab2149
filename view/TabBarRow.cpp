/*
 * Drives a QTabBar with its signals blocked during each call; a null bar is ignored.
 */
#include <QSignalBlocker>
#include <QTabBar>

#include "view/TabRow.h"

namespace kelvo {

void TabBarRow::SelectTab(int index) {
    if (!bar_) return;
    const QSignalBlocker quiet(bar_);
    bar_->setCurrentIndex(index);
}

void TabBarRow::DeleteTab(int index) {
    if (!bar_ || index < 0 || index >= bar_->count()) return;
    // Removing the current tab would otherwise emit currentChanged.
    const QSignalBlocker quiet(bar_);
    bar_->removeTab(index);
}

} // namespace kelvo
