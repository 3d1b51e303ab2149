/*
 * Filters the whole application's events and turns the wheel over three widgets into key presses
 * sent straight to them, whichever widget has the focus. Over a tab row the wheel event ends here;
 * over the user list it also travels on.
 */
#include "ui/WheelRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTabBar>
#include <QWheelEvent>

namespace kelvo {

namespace {

void SendKey(QWidget& to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&to, &press);
}

} // namespace

WheelRouter::WheelRouter(QTabBar& channelRow, QTabBar& messageRow, QListWidget& users)
    : channelRow_(channelRow), messageRow_(messageRow), users_(users) {
    qApp->installEventFilter(this);
}

WheelRouter::~WheelRouter() { qApp->removeEventFilter(this); }

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // Only the sign counts: 120 and 240 each send a single key. A sideways turn is used when the
    // vertical part is zero.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    if (steps == 0) return false;
    const bool away = steps > 0;
    // A tab row would switch a tab of its own on the wheel: the key is
    // the one switch.
    for (QTabBar* row : {&channelRow_, &messageRow_}) {
        if (watched != row) continue;
        SendKey(*row, away ? Qt::Key_Left : Qt::Key_Right);
        return true;
    }
    if (watched == users_.viewport()) SendKey(users_, away ? Qt::Key_Up : Qt::Key_Down);
    return false;
}

} // namespace kelvo
