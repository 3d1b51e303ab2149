#pragma once
// Joining and leaving channels from the window: a "+" button at the end of
// the channel tab row asks for a name and joins it, and releasing the
// right button over a channel tab (not the console) offers to leave it;
// the Menu key on the row offers it for the selected tab.
// Both go through the console commands "/join" and "/part", so they say
// what they did in the console as the typed commands do.

#include <QObject>

#include <functional>
#include <string>

#include "chat/InputPrompt.h"

class QMenu;
class QPoint;
class QTabBar;
class QToolButton;

namespace kelvo {

class ConsoleCommands;
class MessageCatalogue;

class ChannelJoinLeave : public QObject {
    Q_OBJECT

public:
    ChannelJoinLeave(QTabBar& row, ConsoleCommands& commands, const MessageCatalogue& catalogue);
    ~ChannelJoinLeave() override;

    // The answer to the "+" button's question (InputBoxOver in the window).
    AskText Ask;
    // The channel name of a tab (the row's text doubles an '&').
    std::function<std::string(int)> ChannelName;

    // "+": asks for a name and joins it.
    void AskAndJoin();
    // The tab menu's item: leaves the channel of the tab.
    void Leave(int index);
    // The tab menu for a tab, at a point of the screen; nothing for the
    // console's tab or one past the row.
    void OpenMenu(int index, const QPoint& globalPosition);
    QToolButton& JoinButton() { return *join_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabBar& row_;
    ConsoleCommands& commands_;
    const MessageCatalogue& catalogue_;
    QToolButton* join_;
    QMenu* menu_;
};

} // namespace kelvo
