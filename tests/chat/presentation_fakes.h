#pragma once
// Stand-ins for the window under the chat presentation: a screen that keeps
// its pages the way the chat view stores do (one page per name; a line for
// a name without a page is dropped), and a sound player that records.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatScreen.h"
#include "chat/SoundPlayer.h"
#include "chat/UserListSource.h"

namespace kelvo::test {

struct RecordingScreen : ChatScreen {
    struct Page {
        IconRole Icon = IconRole::Channel;
        std::string Recipients;
        std::vector<std::string> Lines;
    };

    RecordingScreen() {
        Channels["#"].Icon = IconRole::Console;
        for (const char* c : {"Main", "Cs"}) Channels[c];
    }

    bool HasChannelTab(const std::string& channel) const override { return Channels.count(channel) > 0; }
    bool IsSelectedChannel(const std::string& channel) const override { return channel == Selected; }
    void SetChannelIcon(const std::string& channel, IconRole icon) override {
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

    void AddIncomingMessagePage(const std::string& caption, IconRole icon,
                                const std::string& recipients) override {
        MessageTabs.push_back(caption);
        if (MessagePages.count(caption)) return;
        MessagePages[caption] = Page{icon, recipients, {}};
    }
    void AddMessageLine(const std::string& caption, const std::string& line) override {
        if (!MessagePages.count(caption)) return;
        MessagePages[caption].Lines.push_back(line);
        Log.emplace_back(caption, line);
    }
    void RefreshMessageIcons() override { ++MessageRefreshes; }
    void AttachFileOffer(const std::string& caption, const std::string& offerId) override {
        if (MessagePages.count(caption)) OfferCards.emplace_back(caption, offerId);
    }
    void ShowUserStatus(const PeerInfo& peer) override { StatusShown.push_back(peer); }
    void ClearComposer() override { ++ComposerClears; }
    bool ShowingMessagePage() const override { return MessagePageShown; }

    const std::vector<std::string>& Console() { return Channels["#"].Lines; }
    const Page& PageNamed(const std::string& name) const {
        const auto channel = Channels.find(name);
        return channel != Channels.end() ? channel->second : MessagePages.at(name);
    }

    // Every line that landed in a page, in order: (page name, line).
    std::vector<std::pair<std::string, std::string>> Log;
    std::map<std::string, Page> Channels;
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
    bool MessagePageShown = false;
};

struct RecordingPlayer : SoundPlayer {
    void Play(const std::string& path) override { Played.push_back(path); }
    std::vector<std::string> Played;
};

struct FixedUserList : UserListSource {
    std::vector<UserEntry> Entries() const override { return List; }
    std::vector<UserEntry> List;
};

} // namespace kelvo::test
