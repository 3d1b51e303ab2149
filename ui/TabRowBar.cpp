/*
 * Lets QTabBar handle each mouse press and release first and emits the matching signal afterwards,
 * so listeners see the row's updated state.
 */
#include "ui/TabRowBar.h"

#include <QMouseEvent>

namespace kelvo {

TabRowBar::TabRowBar(QWidget* parent) : QTabBar(parent) {}

void TabRowBar::mousePressEvent(QMouseEvent* event) {
    QTabBar::mousePressEvent(event);
    emit MousePressed(event->button());
}

void TabRowBar::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    emit MouseReleased(event->button(), event->position().toPoint());
}

} // namespace kelvo
