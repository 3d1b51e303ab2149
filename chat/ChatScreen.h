#pragma once
// What the chat logic needs of the window: the two tab rows with their
// pages, the caption, the user list's icons and the composer. The window
// implements it over its chat view stores; tests implement it with a
// recorder. Texts are the program's 8-bit Windows-1251 strings; channel
// pages are named by their channel, the console is the channel page named
// "#" at index 0; message pages are found by their conversation.

#include <string>

#include "chat/Conversation.h"
#include "chat/DeliveryTracker.h"
#include "net/EngineEvents.h"

namespace kelvo {

// A page's icon: the values are the page's IconIndex, picked from the
// program's image list.
enum class IconRole : int {
    Console = 18,       // green "/C": the console while looked at, the "~" page always
    ConsoleNews = 81,   // blue "/C": a console line arrived while another tab was shown
    Channel = 7,        // "#" on white: a channel page until it is first marked
    ReadChannel = 8,    // "#" on green
    UnreadChannel = 9,  // "#" on orange
    Private = 31,       // one envelope
    MultiAddress = 43,  // several envelopes
    Mention = 90,       // "@" on red: a line named the own nick while another tab was shown
};

inline constexpr const char* kConsolePage = "#";

class ChatScreen {
public:
    virtual ~ChatScreen() = default;

    // Channel tab row.
    virtual bool HasChannelTab(const std::string& channel) const = 0;
    // Whether the channel's tab is the selected channel tab ("#" for the console).
    virtual bool IsSelectedChannel(const std::string& channel) const = 0;
    virtual void SetChannelIcon(const std::string& channel, IconRole icon) = 0;
    // The channel page's icon now (a mention's mark outlasts later lines).
    virtual IconRole ChannelIcon(const std::string& channel) const = 0;
    // Appends a markup line to the channel's page (rendered at once when
    // shown, queued otherwise); a name without a page drops the line.
    virtual void AddChannelLine(const std::string& channel, const std::string& line) = 0;
    // Puts every channel page's icon on its tab.
    virtual void RefreshChannelIcons() = 0;
    // Selects channel tab 0, as a click on it would.
    virtual void ActivateConsole() = 0;
    virtual void SetWindowCaption(const std::string& caption) = 0;
    // Channels joined and left while the program runs: a tab with its page
    // added at the end of the row and selected, or removed (never the
    // console); false when there is nothing to do (a tab of that name, in
    // any letter case, exists or does not).
    virtual bool JoinChannel(const std::string& channel) = 0;
    virtual bool LeaveChannel(const std::string& channel) = 0;
    // The selected channel tab's name ("#" for the console).
    virtual std::string SelectedChannel() const = 0;
    // Selects the channel's tab as a click on it would.
    virtual void SelectChannel(const std::string& channel) = 0;

    // Message tab row: a new tab at the end, not selected, with a message
    // page for the conversation unless it has one already.
    virtual void AddIncomingMessagePage(const Conversation& conversation, IconRole icon) = 0;
    virtual void AddMessageLine(const Conversation& conversation, const std::string& line) = 0;
    // An own message on its page, with the mark of its delivery; the mark
    // follows the line's later states (ShowDeliveryMark by its key).
    virtual void AddOwnMessageLine(const Conversation& conversation, const std::string& line, OutgoingKey key,
                                   const DeliveryMark& mark) = 0;
    virtual void ShowDeliveryMark(OutgoingKey key, const DeliveryMark& mark) = 0;
    virtual void RefreshMessageIcons() = 0;
    // A peer took a new nick: its person page follows it.
    virtual void PeerRenamed(const std::string& oldNick, const std::string& newNick) = 0;
    // The card of a file offered to us (Save, Save as, Decline) attached to
    // the message page that shows the offer.
    virtual void AttachFileOffer(const Conversation& conversation, const std::string& offerId) = 0;

    // The user list shows the peer's new status icon.
    virtual void ShowUserStatus(const PeerInfo& peer) = 0;

    // The composer: what the user wrote emptied (the whole "~" page; on a
    // message page the text above its conversation); and whether the
    // message store shows a message page (not the "~" composer page).
    virtual void ClearComposer() = 0;
    virtual bool ShowingMessagePage() const = 0;
};

// A screen that shows nothing: a base for one that only keeps the lines of
// some channels (a benchmark's page, kelvo-peer's history).
class QuietScreen : public ChatScreen {
public:
    bool HasChannelTab(const std::string&) const override { return false; }
    bool IsSelectedChannel(const std::string&) const override { return false; }
    void SetChannelIcon(const std::string&, IconRole) override {}
    IconRole ChannelIcon(const std::string&) const override { return IconRole::Channel; }
    void AddChannelLine(const std::string&, const std::string&) override {}
    void RefreshChannelIcons() override {}
    void ActivateConsole() override {}
    void SetWindowCaption(const std::string&) override {}
    bool JoinChannel(const std::string&) override { return false; }
    bool LeaveChannel(const std::string&) override { return false; }
    std::string SelectedChannel() const override { return {}; }
    void SelectChannel(const std::string&) override {}
    void AddIncomingMessagePage(const Conversation&, IconRole) override {}
    void AddMessageLine(const Conversation&, const std::string&) override {}
    void AddOwnMessageLine(const Conversation&, const std::string&, OutgoingKey, const DeliveryMark&) override {}
    void ShowDeliveryMark(OutgoingKey, const DeliveryMark&) override {}
    void RefreshMessageIcons() override {}
    void PeerRenamed(const std::string&, const std::string&) override {}
    void AttachFileOffer(const Conversation&, const std::string&) override {}
    void ShowUserStatus(const PeerInfo&) override {}
    void ClearComposer() override {}
    bool ShowingMessagePage() const override { return false; }
};

} // namespace kelvo
