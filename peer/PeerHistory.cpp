/*
 * Feeds engine events through the presenter to a screen that records them, so that no drawing is
 * needed. Record hands an event to the presenter, which is built on the recording screen and the
 * console, and that screen is built on the name-only pages and the recorder. Own sent messages
 * skip the presenter and go straight to the recorder. The constructor builds the chain from the
 * bottom up, because each later part is given references to earlier ones.
 */
#include "peer/PeerHistory.h"

#include <set>

#include "chat/ChatConsole.h"
#include "chat/EventPresenter.h"
#include "chat/HistoryRecorder.h"
#include "chat/RecordingScreen.h"
#include "chat/Settings.h"
#include "chat/SoundNotifier.h"
#include "chat/SoundPlayer.h"
#include "chat/TimeTexts.h"
#include "platform/cp1251.h"

namespace kelvo {

// Pages that are only names: the console and the channels of the options.
class PeerHistory::Pages : public QuietScreen {
public:
    // Names go in upper-cased and HasChannelTab upper-cases what it looks up, so "main" finds the
    // channel "Main". The console page is added here because the channel list does not name it.
    explicit Pages(const std::vector<std::string>& channels) {
        names_.insert(Cp1251Upper(kConsolePage));
        for (const std::string& channel : channels) names_.insert(Cp1251Upper(channel));
    }
    bool HasChannelTab(const std::string& channel) const override { return names_.count(Cp1251Upper(channel)) > 0; }

private:
    std::set<std::string> names_;
};

namespace {

class Silence : public SoundPlayer {
public:
    void Play(const std::string&) override {}
};

} // namespace

PeerHistory::PeerHistory(const std::string& path, const ChatSettings& settings, const MessageCatalogue& catalogue,
                         std::function<int64_t()> now, std::function<void(const std::string&)> say)
    : pages_(std::make_unique<Pages>(settings.Channels)),
      silence_(std::make_unique<Silence>()),
      sounds_(std::make_unique<SoundNotifier>(*silence_, std::string())),
      history_(std::make_unique<HistoryRecorder>(catalogue)) {
    // The clock and the console callback are set before Start, so whatever Start stamps or reports
    // can already use them.
    history_->Now = std::move(now);
    history_->ConsoleLine = [say = std::move(say)](const std::string& line) { say(PlainCp1251OfMarkup(line)); };
    history_->Start(path, settings.History);
    screen_ = std::make_unique<RecordingScreen>(*pages_, *history_);
    console_ = std::make_unique<ChatConsole>(*screen_);
    presenter_ = std::make_unique<EventPresenter>(*screen_, *console_, catalogue, *sounds_, TimeTexts::SystemLocale());
    presenter_->Settings.MultiMessagesDisabled = settings.MultiMessagesDisabled;
    presenter_->Settings.MyColor = settings.MyColor;
}

// Members are destroyed in reverse order of declaration: the presenter goes first, and the
// recorder outlives the screen built on it.
PeerHistory::~PeerHistory() = default;

// The facts lie on the screen only while their event is presented. Without the reset at the end, a
// line added later by RecordConsole would still find the facts of this event there.
void PeerHistory::Record(const EngineEvent& event) {
    screen_->Describe(FactsOf(event));
    presenter_->Present(event);
    screen_->Describe({});
}

void PeerHistory::RecordConsole(const std::string& line) { console_->Add(line); }

void PeerHistory::RecordSentPrivate(const std::string& ownNick, const std::string& nick, const std::string& address,
                                    const std::string& text, OutgoingKey key, const DeliveryState& state) {
    history_->RecordSent(HistoryKind::PrivateOut, HistoryPlace::Private(nick, address), ownNick, text, key, state);
}

void PeerHistory::RecordSentToAll(const std::string& ownNick, const std::string& text, OutgoingKey key,
                                  const DeliveryState& state) {
    // A message to all has no single peer, so its place is a private one with empty nick and
    // address.
    history_->RecordSent(HistoryKind::ToAllOut, HistoryPlace::Private({}, {}), ownNick, text, key, state);
}

} // namespace kelvo
