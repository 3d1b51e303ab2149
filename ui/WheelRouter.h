#pragma once
// The mouse wheel over the tab rows moves one tab (Left when turned away
// from the user, Right towards), as the arrow keys do; over the user list
// it also moves the list's selection (Up, Down), and the list scrolls as
// usual. Seen once per wheel event, for the whole application.

#include <QObject>

class QListWidget;
class QTabBar;

namespace kelvo {

class WheelRouter : public QObject {
    Q_OBJECT

public:
    WheelRouter(QTabBar& channelRow, QTabBar& messageRow, QListWidget& users);
    ~WheelRouter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabBar& channelRow_;
    QTabBar& messageRow_;
    QListWidget& users_;
};

} // namespace kelvo
