/*
 * Runs the protocol engine on behalf of the layers above, which get copied values and never touch
 * the engine's tables. The host owns the engine, the clock and the timer; the session keeps a
 * pointer to the engine, and a null pointer means not running. CreateEngine comes first, then
 * Start, which sets up the network watch. Commands that can raise events go through Send,
 * SendMessage or Run, which end in Settle: it tells the host that the engine's deadline may have
 * moved and then drains the event queue to OnEvent. Shutdown undoes it all and may be called
 * repeatedly.
 */
#include "chat/ChatSession.h"

#include <algorithm>
#include <stdexcept>

#include "chat/MessageCatalogue.h"
#include "chat/NetworkWatch.h"
#include "chat/SessionHost.h"
#include "chat/Settings.h"
#include "net/ProtocolEngine.h"

namespace kelvo {

ChatSession::ChatSession(SessionHost& host) : host_(host) {}

ChatSession::~ChatSession() { Shutdown(); }

void ChatSession::CreateEngine() {
    if (engine_) return;
    engine_ = &host_.CreateEngine(kKelvoPort, [this] { DeliverEvents(); });
    engine_->SetVersionText(KelvoVersionText());
}

NetworkStartupResult ChatSession::Start(const ChatSettings& settings, const MessageCatalogue& catalogue) {
    // CreateEngine must have run; unlike the commands, which quietly do nothing without an engine,
    // a start without one is a caller's error.
    if (!engine_) throw std::logic_error("chat session: no engine");
    SessionHost* host = &host_;
    watch_ = std::make_unique<NetworkWatch>(
        *engine_, [host] { return host->InterfaceList(); }, [host] { return host->Now(); });
    watch_->ChatOnText = catalogue.Text("ChatOn");
    watch_->ChatOffText = catalogue.Text("ChatOff");
    // The handler is looked up when a line arrives, not now, so OnConsoleLine may be set or
    // replaced after the start.
    watch_->ConsoleAdd = [this](const std::string& line) {
        if (OnConsoleLine) OnConsoleLine(line);
    };
    watch_->ActivateConsole = [this] {
        if (OnShowConsole) OnShowConsole();
    };
    // The watch keeps no timer of its own: switching it on or off comes through here, and the
    // host's timer then calls WatchTick.
    watch_->OnWatchingChanged = [this](bool on) {
        host_.SetWatchTimer(on, NetworkWatch::kCheckIntervalMs, [this] { WatchTick(); });
    };
    // Made only after the watch has its callbacks, so whatever the run reports or switches through
    // the watch already reaches the session.
    NetworkStartup startup(*engine_, [host] { return host->InterfaceList(); }, *watch_);
    const NetworkStartupResult result = startup.Run(settings, host_.Now());
    Settle();
    return result;
}

void ChatSession::SetNeighbours(const std::vector<std::string>& entries) {
    // The entries are filtered against the networks the engine has at this moment; a later change
    // of networks does not filter them again here.
    if (engine_) engine_->SetNeighbours(UsableNeighbours(entries, engine_->LocalNetworks()));
}

std::vector<NeighbourCheck> ChatSession::CheckNeighbours(const std::vector<std::string>& entries) const {
    // The qualified name is needed: inside the class the plain one would find this method instead
    // of the free function.
    return kelvo::CheckNeighbours(entries, engine_ ? engine_->LocalNetworks() : std::vector<Subnet>{});
}

void ChatSession::WatchTick() {
    if (!watch_ || !engine_) return;
    watch_->CheckNetwork();
    Settle();
}

void ChatSession::Shutdown() {
    if (!engine_) return;
    if (watch_) {
        // Cleared first, so that switching the watch off does not call back into the session; the
        // timer is stopped directly below, also when Start never made a watch.
        watch_->OnWatchingChanged = nullptr;
        watch_->SetWatching(false);
    }
    host_.SetWatchTimer(false, NetworkWatch::kCheckIntervalMs, nullptr);
    try {
        engine_->SendExit();
    } catch (...) {
        // The goodbye is a courtesy: peers drop a silent user anyway.
    }
    // The watch holds a reference to the engine and so must go before it. The pointer is cleared
    // before the host destroys the engine, so a call arriving during that finds the session not
    // running.
    watch_.reset();
    engine_ = nullptr;
    host_.DestroyEngine();
}

// Run after each engine call that may send or queue something. Called from within an event
// handler, it still reports the deadline, but DeliverEvents returns at once and leaves the new
// events to the outer loop.
void ChatSession::Settle() {
    if (!engine_) return;
    host_.EngineDeadlineMoved();
    DeliverEvents();
}

// Polls the engine until it has no more events, passing them on in queue order. The delivering_
// flag keeps a handler's own commands from starting a second loop, which would hand out later
// events before the current one is finished.
void ChatSession::DeliverEvents() {
    // A handler may act on the session, which delivers again: the loop
    // below takes what that adds, in order.
    if (delivering_ || !engine_) return;
    delivering_ = true;
    bool peersChanged = false;
    // The engine is tested on every round because a handler may call Shutdown, which clears the
    // pointer in the middle of the loop.
    while (engine_) {
        std::optional<EngineEvent> event = engine_->PollEvent();
        if (!event) break;
        // The watch goes on before OnEvent sees the failure, so the handler finds it already
        // running.
        if (std::holds_alternative<SendFailed>(*event) && watch_) watch_->SetWatching(true);
        peersChanged = peersChanged || std::holds_alternative<PeersChanged>(*event);
        if (OnEvent) OnEvent(*event);
    }
    delivering_ = false;
    // Raised once per drain, however many changes were in it: three PeersChanged events give three
    // OnEvent calls but one AfterPeersChanged. The flag is already down, so commands given here
    // deliver their own events.
    if (peersChanged && AfterPeersChanged) AfterPeersChanged();
}

std::vector<PeerInfo> ChatSession::Peers() const {
    std::vector<PeerInfo> peers;
    if (!engine_) return peers;
    // One clock reading serves all rows, so their times are measured against the same moment.
    const int64_t now = host_.Now().MonotonicMs;
    const PeerTable& table = engine_->Peers();
    peers.reserve(static_cast<size_t>(table.UserCount()));
    for (const auto& entry : table.Entries()) peers.push_back(engine_->InfoOf(*entry, now));
    return peers;
}

int ChatSession::PeerCount() const { return engine_ ? engine_->Peers().UserCount() : 0; }

std::optional<PeerInfo> ChatSession::FindPeer(const std::string& nick, const std::string& address) const {
    if (!engine_) return std::nullopt;
    const PeerTable& table = engine_->Peers();
    const PeerEntry* entry = table.UserAt(table.FindUser(nick, address));
    if (!entry) return std::nullopt;
    return engine_->InfoOf(*entry, host_.Now().MonotonicMs);
}

namespace {
// The own entry counts as in whatever channel is asked about, without a look at its list. For
// others a missing channel means Out only once they have announced their channels; until then the
// answer is Unknown.
ChannelPresence PresenceOf(const PeerEntry& entry, const std::string& channel, const ProtocolEngine& engine) {
    if (entry.Nick == engine.OwnNick() && entry.Address == engine.OwnAddress()) return ChannelPresence::In;
    if (std::find(entry.Channels.begin(), entry.Channels.end(), channel) != entry.Channels.end())
        return ChannelPresence::In;
    return entry.ChannelsAnnounced ? ChannelPresence::Out : ChannelPresence::Unknown;
}
} // namespace

ChannelPresence ChatSession::InChannel(const std::string& nick, const std::string& address,
                                       const std::string& channel) const {
    if (!engine_) return ChannelPresence::Unknown;
    const PeerTable& table = engine_->Peers();
    const PeerEntry* entry = table.UserAt(table.FindUser(nick, address));
    return entry ? PresenceOf(*entry, channel, *engine_) : ChannelPresence::Unknown;
}

// Peers known to be out are in neither number. With the own entry, one peer listing the channel,
// one that announced others and one that announced nothing, In is 2 and Unknown is 1.
ChannelCount ChatSession::CountInChannel(const std::string& channel) const {
    ChannelCount count;
    if (!engine_) return count;
    for (const auto& entry : engine_->Peers().Entries()) {
        const ChannelPresence presence = PresenceOf(*entry, channel, *engine_);
        count.In += presence == ChannelPresence::In ? 1 : 0;
        count.Unknown += presence == ChannelPresence::Unknown ? 1 : 0;
    }
    return count;
}

std::optional<ChannelTopic> ChatSession::Topic(const std::string& channel) const {
    return engine_ ? engine_->Topic(channel) : std::nullopt;
}

std::string ChatSession::OwnNick() const { return engine_ ? engine_->OwnNick() : std::string(); }
PeerStatus ChatSession::OwnStatus() const { return engine_ ? engine_->OwnStatus() : PeerStatus::Active; }
std::string ChatSession::StatusText() const { return engine_ ? engine_->StatusText() : std::string(); }
std::string ChatSession::AboutText() const { return engine_ ? engine_->AboutText() : std::string(); }
std::string ChatSession::OwnAddress() const { return engine_ ? engine_->OwnAddress() : std::string(); }
std::string ChatSession::BroadcastAddress() const { return engine_ ? engine_->BroadcastAddress() : std::string(); }

// Runs the command at once, which is why the callers' lambdas may capture their arguments by
// reference. A false from the engine is reported as TooLong.
template <class Command>
SendOutcome ChatSession::Send(Command command) {
    if (!engine_) return SendOutcome::NotRunning;
    const bool taken = command(*engine_);
    Settle();
    return taken ? SendOutcome::Sent : SendOutcome::TooLong;
}

template <class Command>
SendResult ChatSession::SendMessage(Command command) {
    if (!engine_) return {};
    const MessageId id = command(*engine_);
    // Handlers run here, before the caller has the id: an event about this message can arrive
    // before the caller has stored it.
    Settle();
    return {id != 0 ? SendOutcome::Sent : SendOutcome::TooLong, id};
}

template <class Command>
void ChatSession::Run(Command command) {
    if (!engine_) return;
    command(*engine_);
    Settle();
}

SendOutcome ChatSession::SendChatLine(const std::string& channel, const std::string& text) {
    return Send([&](ProtocolEngine& e) { return e.SendChatLine(channel, text, e.BroadcastAddress()); });
}

SendResult ChatSession::SendPrivate(const std::string& nick, const std::string& address, const std::string& text) {
    return SendMessage([&](ProtocolEngine& e) { return e.SendPrivate(nick, text, address); });
}

SendResult ChatSession::SendToAll(const std::string& text) {
    return SendMessage([&](ProtocolEngine& e) { return e.SendMulti(text); });
}

SendResult ChatSession::SendBell(const std::string& nick, const std::string& address, int number) {
    // Without an engine the peer check is skipped, so the result comes from SendMessage and not as
    // an unknown peer.
    if (engine_ && !FindPeer(nick, address)) return {SendOutcome::NoSuchPeer, 0};
    return SendMessage([&](ProtocolEngine& e) { return e.SendBell(nick, address, number); });
}

std::vector<PeerInfo> ChatSession::AwaitingConfirmation(MessageId message) const {
    return engine_ ? engine_->AwaitingConfirmation(message) : std::vector<PeerInfo>{};
}

SendOutcome ChatSession::RequestInfo(const std::string& nick, const std::string& address) {
    if (engine_ && !FindPeer(nick, address)) return SendOutcome::NoSuchPeer;
    return Send([&](ProtocolEngine& e) { return e.RequestInfo(nick, address); });
}

SendOutcome ChatSession::SetTopic(const std::string& channel, const std::string& text) {
    // The topic's stamp is wall-clock time in seconds, since it is compared and shown outside this
    // process, where the monotonic clock means nothing.
    return SetTopicAt(channel, text, UnixSeconds(host_.Now().WallMs));
}

SendOutcome ChatSession::SetTopicAt(const std::string& channel, const std::string& text, std::uint32_t unixTime) {
    return Send([&](ProtocolEngine& e) { return e.SetTopic(channel, text, unixTime, host_.Now()); });
}

void ChatSession::QueryTopic(const std::string& channel) {
    Run([&](ProtocolEngine& e) { e.QueryTopic(channel, host_.Now()); });
}

void ChatSession::SetAbout(const std::string& text) {
    // No Settle follows: the text is only stored in the engine, and no events are drained here.
    if (engine_) engine_->SetAboutText(text);
}

void ChatSession::SetStatus(PeerStatus status, const std::string& text) {
    Run([&](ProtocolEngine& e) {
        // The text goes in before the status, so the status change finds the new text already in
        // place.
        e.SetStatusText(text);
        e.SetStatus(status);
    });
}

void ChatSession::SendStatus(PeerStatus status) {
    Run([&](ProtocolEngine& e) { e.SetStatus(status); });
}

void ChatSession::SetStatusText(const std::string& text) {
    if (engine_) engine_->SetStatusText(text);
}

void ChatSession::SetNick(const std::string& nick) {
    Run([&](ProtocolEngine& e) { e.SetNick(nick); });
}

void ChatSession::SendNickList() {
    Run([&](ProtocolEngine& e) { e.SendNickList(); });
}

} // namespace kelvo
