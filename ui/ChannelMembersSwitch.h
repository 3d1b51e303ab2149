#pragma once
// Who is in a channel: a switch above the user list narrows it to the
// members of the shown channel (off on the console, remembered in
// chat.ini), and a channel tab's tip says how many are in its channel.
// Members are what the network told (ChatSession::InChannel).

#include <QObject>
#include <QPointer>

#include <functional>

class QCheckBox;
class QListWidget;
class QTabBar;

namespace kelvo {

class ChannelTabs;
class ChatSession;
class MessageCatalogue;
class UserListView;

class ChannelMembersSwitch : public QObject {
public:
    ChannelMembersSwitch(QListWidget& list, QTabBar& channelRow, UserListView& users, ChannelTabs& channels,
                         const ChatSession& session, const MessageCatalogue& catalogue, bool on);
    ~ChannelMembersSwitch() override;

    // The user switched it (to be saved).
    std::function<void(bool on)> Switched;

    bool On() const;
    void SetOn(bool on);
    // The caption and the tip in the catalogue's language now.
    void Retranslate();
    // The tip of a channel tab: the channel and how many are in it; empty
    // for the console's tab.
    std::string TabTip(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Shows(const std::string& nick, const std::string& address) const;

    QTabBar& row_;
    UserListView& users_;
    ChannelTabs& channels_;
    const ChatSession& session_;
    const MessageCatalogue& catalogue_;
    QPointer<QCheckBox> box_; // the window's: it may go first
};

} // namespace kelvo
