#pragma once
// kelvo-peer's conversation history (--history FILE): the lines a window
// would show for the same events, recorded in the same store. The events
// pass through the window's own presenter onto pages that are only names,
// so the file holds what the window's would.

#include <functional>
#include <memory>
#include <string>

#include "chat/DeliveryTracker.h"
#include "net/EngineEvents.h"

namespace kelvo {

class ChatConsole;
class EventPresenter;
class HistoryRecorder;
class MessageCatalogue;
class RecordingScreen;
class SoundNotifier;
class SoundPlayer;
struct ChatSettings;

class PeerHistory {
public:
    // `say` takes the history's fault lines as plain Windows-1251 text (the
    // console's colour left out). `now` is the local wall clock in
    // milliseconds.
    PeerHistory(const std::string& path, const ChatSettings& settings, const MessageCatalogue& catalogue,
                std::function<int64_t()> now, std::function<void(const std::string&)> say);
    ~PeerHistory();

    void Record(const EngineEvent& event);
    // A line of the network watch, as the window's console shows it.
    void RecordConsole(const std::string& line);
    // Own messages sent by a command, with their outgoing line in the
    // delivery tracker and its state now (its changes go to
    // Recorder().DeliveryChanged).
    void RecordSentPrivate(const std::string& ownNick, const std::string& nick, const std::string& address,
                           const std::string& text, OutgoingKey key = 0, const DeliveryState& state = {});
    void RecordSentToAll(const std::string& ownNick, const std::string& text, OutgoingKey key = 0,
                         const DeliveryState& state = {});
    HistoryRecorder& Recorder() { return *history_; }

private:
    class Pages;
    std::unique_ptr<Pages> pages_;
    std::unique_ptr<SoundPlayer> silence_;
    std::unique_ptr<SoundNotifier> sounds_;
    std::unique_ptr<HistoryRecorder> history_;
    std::unique_ptr<RecordingScreen> screen_;
    std::unique_ptr<ChatConsole> console_;
    std::unique_ptr<EventPresenter> presenter_;
};

} // namespace kelvo
