/*
 * Turns the chat logic's requests, which name channels and conversations, into calls on the two
 * page stores, the tab rows, the caption and the user list. Channel calls look a page up by name
 * in the channel store; message calls first ask MessageTabs which page a conversation has. Lines
 * and marks then go to the store that holds the page. On a message page the conversation text is
 * protected and the user's own text stands above it, a split that adding lines and clearing the
 * composer both depend on.
 */
#include "ui/WindowScreen.h"

#include "ui/ChannelTabs.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowCaption.h"
#include "richtext/RichTextControl.h"
#include "platform/cp1251_qt.h"
#include "view/ChatPage.h"
#include "view/PageStore.h"

namespace kelvo {

WindowScreen::WindowScreen(PageStore& channelStore, PageStore& messageStore, ChannelTabs& channels,
                           MessageTabs& messages, WindowCaption& caption, UserListView& users,
                           const MessageCatalogue& catalogue)
    : channelStore_(channelStore),
      messageStore_(messageStore),
      channels_(channels),
      messages_(messages),
      caption_(caption),
      users_(users),
      catalogue_(catalogue) {}

// PageIndex gives a negative number for a name without a page.
bool WindowScreen::HasChannelTab(const std::string& channel) const { return channelStore_.PageIndex(channel) >= 0; }

bool WindowScreen::IsSelectedChannel(const std::string& channel) const {
    const int index = channelStore_.PageIndex(channel);
    // The check for a negative index keeps a missing channel from counting as selected should
    // Current be negative too.
    return index >= 0 && index == channelStore_.Current;
}

void WindowScreen::SetChannelIcon(const std::string& channel, IconRole icon) {
    if (ChatPage* page = channelStore_.PageByName(channel)) page->IconIndex = static_cast<int>(icon);
}

IconRole WindowScreen::ChannelIcon(const std::string& channel) const {
    const ChatPage* page = channelStore_.PageByName(channel);
    // A channel without a page reports the plain channel icon, so callers need no check of their
    // own.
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

void WindowScreen::AddIncomingMessagePage(const Conversation& conversation, IconRole icon) {
    messages_.AddConversation(conversation, CaptionOf(conversation, catalogue_), icon);
}

void WindowScreen::AddMessageLine(const Conversation& conversation, const std::string& line) {
    // Key 0 stands for a line without a delivery mark, so the empty mark passed here is not used.
    AddOwnMessageLine(conversation, line, 0, {});
}

namespace {

LineMark LineMarkOf(const DeliveryMark& mark) {
    LineMark shown;
    switch (mark.Kind) {
    case DeliveryMarkKind::Sending: shown.Kind = LineMarkKind::Sending; break;
    case DeliveryMarkKind::Partly: shown.Kind = LineMarkKind::Partly; break;
    case DeliveryMarkKind::Delivered: shown.Kind = LineMarkKind::Delivered; break;
    case DeliveryMarkKind::NotDelivered: shown.Kind = LineMarkKind::NotDelivered; break;
    }
    // The tip may come with Windows line ends; they are reduced to a single newline for display.
    shown.Tip = FromCp1251(mark.Tip).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

void WindowScreen::AddOwnMessageLine(const Conversation& conversation, const std::string& line, OutgoingKey key,
                                     const DeliveryMark& mark) {
    const std::string page = messages_.PageOf(conversation);
    if (page.empty()) return;
    const bool shown = messageStore_.PageIndex(page) == messageStore_.Current;
    RichTextControl& control = *messageStore_.Control;
    // The length is taken before the line is added, so that only the new text gets protected. If
    // it goes from 120 to 150, the range starts at 120 and is 30 long.
    const int from = control.TextLength();
    messageStore_.AddLine(page, line, key);
    if (key != 0) messageStore_.SetLineMark(page, key, LineMarkOf(mark));
    // A line added to the page in view is part of its conversation, as the
    // lines shown with the page are: what the user writes stays above it.
    if (shown && messageStore_.Mode == kModeMessagePage)
        control.SetRangeProtected(from, control.TextLength() - from, true);
}

void WindowScreen::ShowDeliveryMark(OutgoingKey key, const DeliveryMark& mark) {
    // A line's key is on the page that shows it, while the page keeps it.
    for (const auto& [name, page] : messageStore_.Pages)
        if (page && page->Marks.contains(key)) messageStore_.SetLineMark(name, key, LineMarkOf(mark));
}

void WindowScreen::PeerRenamed(const std::string& oldNick, const std::string& newNick) {
    messages_.PeerRenamed(oldNick, newNick);
}

void WindowScreen::RefreshMessageIcons() { messages_.RefreshIcons(); }

void WindowScreen::AttachFileOffer(const Conversation& conversation, const std::string& offerId) {
    const std::string page = messages_.PageOf(conversation);
    // Nothing happens while no handler is set or when the conversation has no page.
    if (FileOfferShown && !page.empty()) FileOfferShown(page, offerId);
}

void WindowScreen::ShowUserStatus(const PeerInfo& peer) { users_.ShowStatus(peer); }

void WindowScreen::ClearComposer() {
    if (messageStore_.Mode != kModeMessagePage) {
        messageStore_.ClearCurrentAndSave();
        return;
    }
    // On a message page only the text above the conversation is the user's.
    RichTextControl& control = *messageStore_.Control;
    // Walks back over the protected characters at the end to find where the user's text stops.
    // With 12 typed characters above 80 protected ones it goes from 92 down to 12, and only the
    // first 12 are deleted.
    int written = control.TextLength();
    while (written > 0 && control.CharProtected(written - 1)) --written;
    if (written > 0) control.DeleteRange(0, written);
}

bool WindowScreen::ShowingMessagePage() const {
    // This asks the current page for its mode, and having no current page counts as no.
    const ChatPage* page = messageStore_.CurrentPage();
    return page && page->Mode == kModeMessagePage;
}

} // namespace kelvo
