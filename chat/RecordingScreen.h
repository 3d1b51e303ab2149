#pragma once
// The one place where the window's history is attached: a ChatScreen that
// hands every line to the real screen and records it. Channel pages and
// the console ("#") are recorded from AddChannelLine, message pages from
// AddMessageLine. What kind of line it is and who sent it (for a message
// page, the peer's nick and address) come from the event being shown
// (Describe, with FactsOf); a line shown outside any event (a console
// notice) is a console or channel line with no sender, a message page's
// line one of its peer.

#include <string>

#include "chat/ChatScreen.h"
#include "history/HistoryStore.h"
#include "net/EngineEvents.h"

namespace kelvo {

class HistoryRecorder;

struct LineFacts {
    bool Known = false;
    HistoryKind Kind = HistoryKind::Console;
    std::string SenderNick;
    std::string SenderAddress;
};

// The kind and sender of the lines an event shows.
LineFacts FactsOf(const EngineEvent& event);

class RecordingScreen : public ChatScreen {
public:
    RecordingScreen(ChatScreen& shown, HistoryRecorder& history) : shown_(shown), history_(history) {}

    // The facts of the lines added until the next Describe (an empty one
    // ends them).
    void Describe(LineFacts facts) { facts_ = std::move(facts); }

    bool HasChannelTab(const std::string& channel) const override { return shown_.HasChannelTab(channel); }
    bool IsSelectedChannel(const std::string& channel) const override { return shown_.IsSelectedChannel(channel); }
    void SetChannelIcon(const std::string& channel, IconRole icon) override { shown_.SetChannelIcon(channel, icon); }
    void AddChannelLine(const std::string& channel, const std::string& line) override;
    void RefreshChannelIcons() override { shown_.RefreshChannelIcons(); }
    IconRole ChannelIcon(const std::string& channel) const override { return shown_.ChannelIcon(channel); }
    bool JoinChannel(const std::string& channel) override { return shown_.JoinChannel(channel); }
    bool LeaveChannel(const std::string& channel) override { return shown_.LeaveChannel(channel); }
    std::string SelectedChannel() const override { return shown_.SelectedChannel(); }
    void SelectChannel(const std::string& channel) override { shown_.SelectChannel(channel); }
    void ActivateConsole() override { shown_.ActivateConsole(); }
    void SetWindowCaption(const std::string& caption) override { shown_.SetWindowCaption(caption); }
    void AddIncomingMessagePage(const Conversation& conversation, IconRole icon) override {
        shown_.AddIncomingMessagePage(conversation, icon);
    }
    void AddMessageLine(const Conversation& conversation, const std::string& line) override;
    // Own messages are recorded as they leave (HistoryRecorder::RecordSent).
    void AddOwnMessageLine(const Conversation& conversation, const std::string& line, OutgoingKey key,
                           const DeliveryMark& mark) override {
        shown_.AddOwnMessageLine(conversation, line, key, mark);
    }
    void ShowDeliveryMark(OutgoingKey key, const DeliveryMark& mark) override { shown_.ShowDeliveryMark(key, mark); }
    void RefreshMessageIcons() override { shown_.RefreshMessageIcons(); }
    void PeerRenamed(const std::string& oldNick, const std::string& newNick) override {
        shown_.PeerRenamed(oldNick, newNick);
    }
    void AttachFileOffer(const Conversation& conversation, const std::string& offerId) override {
        shown_.AttachFileOffer(conversation, offerId);
    }
    void ShowUserStatus(const PeerInfo& peer) override { shown_.ShowUserStatus(peer); }
    void ClearComposer() override { shown_.ClearComposer(); }
    bool ShowingMessagePage() const override { return shown_.ShowingMessagePage(); }

private:
    ChatScreen& shown_;
    HistoryRecorder& history_;
    LineFacts facts_;
};

} // namespace kelvo
