#include "ui/WindowScreen.h"

#include "ui/ChannelTabs.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowCaption.h"
#include "view/PageStore.h"

namespace kelvo {

WindowScreen::WindowScreen(PageStore& channelStore, PageStore& messageStore, ChannelTabs& channels,
                           MessageTabs& messages, WindowCaption& caption, UserListView& users)
    : channelStore_(channelStore),
      messageStore_(messageStore),
      channels_(channels),
      messages_(messages),
      caption_(caption),
      users_(users) {}

bool WindowScreen::HasChannelTab(const std::string& channel) const { return channelStore_.PageIndex(channel) >= 0; }

bool WindowScreen::IsSelectedChannel(const std::string& channel) const {
    const int index = channelStore_.PageIndex(channel);
    return index >= 0 && index == channelStore_.Current;
}

void WindowScreen::SetChannelIcon(const std::string& channel, IconRole icon) {
    if (ChatPage* page = channelStore_.PageByName(channel)) page->IconIndex = static_cast<int>(icon);
}

IconRole WindowScreen::ChannelIcon(const std::string& channel) const {
    const ChatPage* page = channelStore_.PageByName(channel);
    return page ? static_cast<IconRole>(page->IconIndex) : IconRole::Channel;
}

void WindowScreen::AddChannelLine(const std::string& channel, const std::string& line) {
    channelStore_.AddLine(channel, line);
}

void WindowScreen::RefreshChannelIcons() { channels_.RefreshIcons(); }

void WindowScreen::ActivateConsole() { channels_.Select(0); }

void WindowScreen::SetWindowCaption(const std::string& caption) { caption_.Set(caption); }

bool WindowScreen::JoinChannel(const std::string& channel) { return channels_.Join(channel); }

bool WindowScreen::LeaveChannel(const std::string& channel) { return channels_.Leave(channel); }

std::string WindowScreen::SelectedChannel() const { return channels_.Name(channelStore_.Current); }

void WindowScreen::SelectChannel(const std::string& channel) { channels_.Select(channelStore_.PageIndex(channel)); }

void WindowScreen::AddIncomingMessagePage(const std::string& caption, IconRole icon, const std::string& recipients) {
    messages_.AddConversation(caption, icon, recipients, false);
}

void WindowScreen::AddMessageLine(const std::string& caption, const std::string& line) {
    messageStore_.AddLine(caption, line);
}

void WindowScreen::RefreshMessageIcons() { messages_.RefreshIcons(); }

void WindowScreen::AttachFileOffer(const std::string& caption, const std::string& offerId) {
    if (FileOfferShown) FileOfferShown(caption, offerId);
}

void WindowScreen::ShowUserStatus(const PeerInfo& peer) { users_.ShowStatus(peer); }

void WindowScreen::ClearComposer() { messageStore_.ClearCurrentAndSave(); }

bool WindowScreen::ShowingMessagePage() const {
    const ChatPage* page = messageStore_.CurrentPage();
    return page && page->Mode == kModeMessagePage;
}

} // namespace kelvo
