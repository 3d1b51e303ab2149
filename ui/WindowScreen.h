/*
 * Declares the ChatScreen implementation that lets the chat logic show things without knowing the
 * window's widgets. It stores only references and decides little itself: pages belong to the
 * stores, and tab changes go through ChannelTabs and MessageTabs.
 */
#pragma once
// The chat logic's view of the window: channel and message pages in the
// two chat view stores, their tab rows and icons, the caption, the user
// list's status icons and the composer page.

#include <functional>
#include <string>

#include "chat/ChatScreen.h"

namespace kelvo {

class ChannelTabs;
class MessageCatalogue;
class MessageTabs;
class PageStore;
class UserListView;
class WindowCaption;

// RecordingScreen wraps this object to record what is shown; calls made here directly bypass that
// recording.
class WindowScreen : public ChatScreen {
public:
    WindowScreen(PageStore& channelStore, PageStore& messageStore, ChannelTabs& channels,
                 MessageTabs& messages, WindowCaption& caption, UserListView& users,
                 const MessageCatalogue& catalogue);

    bool HasChannelTab(const std::string& channel) const override;
    bool IsSelectedChannel(const std::string& channel) const override;
    void SetChannelIcon(const std::string& channel, IconRole icon) override;
    IconRole ChannelIcon(const std::string& channel) const override;
    void AddChannelLine(const std::string& channel, const std::string& line) override;
    void RefreshChannelIcons() override;
    void ActivateConsole() override;
    void SetWindowCaption(const std::string& caption) override;
    bool JoinChannel(const std::string& channel) override;
    bool LeaveChannel(const std::string& channel) override;
    std::string SelectedChannel() const override;
    void SelectChannel(const std::string& channel) override;

    void AddIncomingMessagePage(const Conversation& conversation, IconRole icon) override;
    void AddMessageLine(const Conversation& conversation, const std::string& line) override;
    // A key other than 0 ties the line to its delivery mark, so that ShowDeliveryMark can find and
    // change it later. A conversation without a page drops the line.
    void AddOwnMessageLine(const Conversation& conversation, const std::string& line, OutgoingKey key,
                           const DeliveryMark& mark) override;
    void ShowDeliveryMark(OutgoingKey key, const DeliveryMark& mark) override;
    void RefreshMessageIcons() override;
    void PeerRenamed(const std::string& oldNick, const std::string& newNick) override;
    // Reaches the window through FileOfferShown, which has to be set first.
    void AttachFileOffer(const Conversation& conversation, const std::string& offerId) override;

    void ShowUserStatus(const PeerInfo& peer) override;

    void ClearComposer() override;
    bool ShowingMessagePage() const override;

    // Puts an offer's card on its page (the window's file cards).
    std::function<void(const std::string& page, const std::string& offerId)> FileOfferShown;

private:
    // All of these are borrowed: the stores, tabs, caption, user list and catalogue must outlive
    // the screen, which is why WindowStartup makes it after them and frees it before them.
    PageStore& channelStore_;
    PageStore& messageStore_;
    ChannelTabs& channels_;
    MessageTabs& messages_;
    WindowCaption& caption_;
    UserListView& users_;
    const MessageCatalogue& catalogue_;
};

} // namespace kelvo
