/*
 * Keeps in plain containers what the presentation would show or play, so that a test can compare
 * it afterwards. Lines pass through a check that their page exists, then go both to that page and
 * to one common log, which preserves the order across pages. Channel pages and message pages live
 * in separate maps, the first keyed by channel name and the second by caption.
 */
#pragma once
// Stand-ins for the window under the chat presentation: a screen that keeps
// its pages the way the chat view stores do (one page per name; a line for
// a name without a page is dropped), and a sound player that records.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatScreen.h"
#include "chat/MessageCatalogue.h"
#include "chat/SoundPlayer.h"
#include "chat/UserListSource.h"

namespace kelvo::test {

// Channels are fixed by the constructor, while message pages appear through
// AddIncomingMessagePage. The members are public so that tests can read, clear or preset them
// directly.
struct RecordingScreen : ChatScreen {
    struct Page {
        IconRole Icon = IconRole::Channel;
        std::string Recipients;
        std::vector<std::string> Lines;
    };

    RecordingScreen() {
        Channels["#"].Icon = IconRole::Console;
        // The bare subscript is enough to create the page: operator[] inserts a default one, with
        // the Channel icon and no lines.
        for (const char* c : {"Main", "Cs"}) Channels[c];
    }

    bool HasChannelTab(const std::string& channel) const override { return Channels.count(channel) > 0; }
    bool IsSelectedChannel(const std::string& channel) const override { return channel == Selected; }
    void SetChannelIcon(const std::string& channel, IconRole icon) override {
        // The check must come before the subscript, which would otherwise create the missing
        // channel and make HasChannelTab true from then on.
        if (HasChannelTab(channel)) Channels[channel].Icon = icon;
    }
    void AddChannelLine(const std::string& channel, const std::string& line) override {
        if (!HasChannelTab(channel)) return;
        Channels[channel].Lines.push_back(line);
        Log.emplace_back(channel, line);
    }
    void RefreshChannelIcons() override { ++ChannelRefreshes; }
    void ActivateConsole() override { Selected = "#"; }
    void SetWindowCaption(const std::string& caption) override { Caption = caption; }

    IconRole ChannelIcon(const std::string& channel) const override {
        const auto found = Channels.find(channel);
        // An unknown channel reports the same icon as a newly made page, so a caller cannot tell
        // the two apart here.
        return found == Channels.end() ? IconRole::Channel : found->second.Icon;
    }
    bool JoinChannel(const std::string&) override { return false; }
    bool LeaveChannel(const std::string&) override { return false; }
    std::string SelectedChannel() const override { return Selected; }
    void SelectChannel(const std::string& channel) override { Selected = channel; }

    // Message pages are named by their caption here.
    static std::string NameOf(const Conversation& conversation) {
        // Uses a default catalogue rather than the fixture's, so page names do not depend on the
        // texts a test loads.
        return CaptionOf(conversation, MessageCatalogue());
    }
    void AddIncomingMessagePage(const Conversation& conversation, IconRole icon) override {
        const std::string caption = NameOf(conversation);
        // Recorded before the check for an existing page, so a second call for the same caption
        // adds another entry here but keeps the page with its first icon, recipients and lines.
        MessageTabs.push_back(caption);
        if (MessagePages.count(caption)) return;
        std::string recipients;
        for (const ConversationPeer& peer : conversation.Peers)
            recipients += (recipients.empty() ? "" : ",") + peer.Address;
        MessagePages[caption] = Page{icon, recipients, {}};
    }
    void AddMessageLine(const Conversation& conversation, const std::string& line) override {
        const std::string caption = NameOf(conversation);
        // Without a page the line reaches neither the page nor Log, so an expected line missing
        // from Log can mean that the page was never added.
        if (!MessagePages.count(caption)) return;
        MessagePages[caption].Lines.push_back(line);
        Log.emplace_back(caption, line);
    }
    void AddOwnMessageLine(const Conversation& conversation, const std::string& line, OutgoingKey,
                           const DeliveryMark&) override {
        // The key and the delivery mark are dropped; an own line is recorded just like an incoming
        // one.
        AddMessageLine(conversation, line);
    }
    void ShowDeliveryMark(OutgoingKey, const DeliveryMark&) override {}
    void RefreshMessageIcons() override { ++MessageRefreshes; }
    // A person's page, named by the nick here, takes the new one.
    void PeerRenamed(const std::string& oldNick, const std::string& newNick) override {
        const auto page = MessagePages.find(oldNick);
        // If the new nick already has a page, both pages stay as they are and nothing is merged.
        // This also covers a rename to the same nick, which would otherwise erase the page just
        // moved.
        if (page == MessagePages.end() || MessagePages.count(newNick)) return;
        // Inserting into a std::map leaves its iterators valid, so page can still be read after
        // the subscript adds the new entry. Earlier entries in Log and MessageTabs keep the old
        // name.
        MessagePages[newNick] = std::move(page->second);
        MessagePages.erase(oldNick);
    }
    void AttachFileOffer(const Conversation& conversation, const std::string& offerId) override {
        const std::string caption = NameOf(conversation);
        if (MessagePages.count(caption)) OfferCards.emplace_back(caption, offerId);
    }
    void ShowUserStatus(const PeerInfo& peer) override { StatusShown.push_back(peer); }
    void ClearComposer() override { ++ComposerClears; }
    bool ShowingMessagePage() const override { return MessagePageShown; }

    // Not const, because operator[] on a map may insert.
    const std::vector<std::string>& Console() { return Channels["#"].Lines; }
    const Page& PageNamed(const std::string& name) const {
        const auto channel = Channels.find(name);
        // Channels win over message pages of the same name. A name found in neither makes at()
        // throw std::out_of_range, so a wrong page name fails the test instead of yielding an
        // empty page.
        return channel != Channels.end() ? channel->second : MessagePages.at(name);
    }

    // Every line that landed in a page, in order: (page name, line).
    std::vector<std::pair<std::string, std::string>> Log;
    std::map<std::string, Page> Channels;
    // Main counts as the channel in view from the start, which decides whether a new line there is
    // read or unread.
    std::string Selected = "Main";
    std::string Caption;
    std::vector<std::string> MessageTabs;
    std::map<std::string, Page> MessagePages;
    std::vector<PeerInfo> StatusShown;
    // File offers' cards: (page, offer id).
    std::vector<std::pair<std::string, std::string>> OfferCards;
    int ChannelRefreshes = 0;
    int MessageRefreshes = 0;
    int ComposerClears = 0;
    // Set by the test; no method of the screen changes it.
    bool MessagePageShown = false;
};

struct RecordingPlayer : SoundPlayer {
    void Play(const std::string& path) override { Played.push_back(path); }
    std::vector<std::string> Played;
};

struct FixedUserList : UserListSource {
    // Hands out a copy, so later changes to List do not reach a caller that has already asked.
    std::vector<UserEntry> Entries() const override { return List; }
    std::vector<UserEntry> List;
};

} // namespace kelvo::test
