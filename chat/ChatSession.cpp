#include "chat/ChatSession.h"

#include <stdexcept>

#include "chat/MessageCatalogue.h"
#include "chat/NetworkWatch.h"
#include "chat/SessionHost.h"
#include "chat/Settings.h"
#include "net/ukelvo.h"

namespace kelvo {

ChatSession::ChatSession(SessionHost& host) : host_(host) {}

ChatSession::~ChatSession() { Shutdown(); }

TKelvo& ChatSession::Engine() {
    if (!engine_) throw std::logic_error("chat session: no engine");
    return *engine_;
}

NetworkWatch& ChatSession::Watch() {
    if (!watch_) throw std::logic_error("chat session: not started");
    return *watch_;
}

void ChatSession::CreateEngine() {
    if (engine_) return;
    engine_ = &host_.CreateEngine(kKelvoPort);
    engine_->VersionText = KelvoVersionText();
}

NetworkStartupResult ChatSession::Start(const ChatSettings& settings, const MessageCatalogue& catalogue) {
    TKelvo& engine = Engine();
    SessionHost* host = &host_;
    watch_ = std::make_unique<NetworkWatch>(engine, [host] { return host->InterfaceList(); });
    watch_->ChatOnText = catalogue.Text("ChatOn");
    watch_->ChatOffText = catalogue.Text("ChatOff");
    watch_->ConsoleAdd = [this](const std::string& line) {
        if (Events.ConsoleAdd) Events.ConsoleAdd(line);
    };
    watch_->ActivateConsole = [this] {
        if (Events.ActivateConsole) Events.ActivateConsole();
    };
    watch_->OnWatchingChanged = [this](bool on) {
        host_.SetWatchTimer(on, NetworkWatch::kCheckIntervalMs, [this] { WatchTick(); });
    };
    NetworkStartup startup(engine, [host] { return host->InterfaceList(); }, *watch_);
    return startup.Run(settings, [this](TKelvo& e) { WireEvents(e); });
}

void ChatSession::WatchTick() {
    if (watch_ && engine_) watch_->CheckNetwork();
}

void ChatSession::Shutdown() {
    if (!engine_) return;
    if (watch_) {
        watch_->OnWatchingChanged = nullptr;
        watch_->SetWatching(false);
    }
    host_.SetWatchTimer(false, NetworkWatch::kCheckIntervalMs, nullptr);
    try {
        engine_->SendExit();
    } catch (...) {
        // The goodbye is a courtesy: peers drop a silent user anyway.
    }
    watch_.reset();
    engine_ = nullptr;
    host_.DestroyEngine();
}

PeerValue ChatSession::ValueOf(const AChuvakInfo& entry) const {
    PeerValue v;
    v.Nick = entry.Nick;
    v.Address = entry.Address;
    v.Status = entry.Status;
    v.StatusDescr = entry.StatusDescr;
    const int64_t silent = engine_ ? engine_->Users.SecondsSilent(entry) : 0;
    v.SilentSeconds = silent > 0 ? silent : 0;
    return v;
}

std::vector<PeerValue> ChatSession::Peers() const {
    std::vector<PeerValue> peers;
    if (!engine_) return peers;
    const int n = engine_->Users.UserCount();
    peers.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (const AChuvakInfo* entry = engine_->Users.UserAt(i)) peers.push_back(ValueOf(*entry));
    return peers;
}

int ChatSession::PeerCount() const { return engine_ ? engine_->Users.UserCount() : 0; }

std::optional<PeerValue> ChatSession::FindPeer(const std::string& nick, const std::string& address) const {
    if (!engine_) return std::nullopt;
    const AChuvakInfo* entry = engine_->Users.UserAt(engine_->Users.FindUser(nick, address));
    if (!entry) return std::nullopt;
    return ValueOf(*entry);
}

std::optional<TopicValue> ChatSession::Topic(const std::string& channel) const {
    if (!engine_) return std::nullopt;
    const TChanel* t = engine_->FindTopic(channel);
    if (!t) return std::nullopt;
    return TopicValue{t->ChanelName, t->TopicText, t->TopicTime, t->SetterAddress, t->SetterNick};
}

bool ChatSession::RequestInfo(const std::string& nick, const std::string& address) {
    if (!engine_) return false;
    const int position = engine_->Users.FindUser(nick, address);
    if (position < 0) return false;
    engine_->RequestInfo(position);
    return true;
}

bool ChatSession::SendBell(const std::string& nick, const std::string& address, int number) {
    if (!engine_) return false;
    const AChuvakInfo* entry = engine_->Users.UserAt(engine_->Users.FindUser(nick, address));
    if (!entry) return false;
    return engine_->SendBell(*entry, number);
}

void ChatSession::WireEvents(TKelvo& engine) {
    ChatEvents* ev = &Events;
    engine.OnNewUser = [ev](const TMStigs& f, const std::string& address) {
        if (ev->OnNewUser) ev->OnNewUser(f, address);
    };
    engine.OnUserExit = [ev](const TMStigs& f, const std::string& address) {
        if (ev->OnUserExit) ev->OnUserExit(f, address);
    };
    engine.OnTopicChange = [this, ev](const std::string& channel) {
        if (ev->OnTopicChange) ev->OnTopicChange(channel, Topic(channel));
    };
    engine.OnChatLine = [ev](const TMStigs& f, const std::string& channel, const std::string& text) {
        if (ev->OnChatLine) ev->OnChatLine(f, channel, text);
    };
    engine.OnPrivateMessage = [ev](const TMStigs& f, const std::string& text, const std::string& address) {
        if (ev->OnPrivateMessage) ev->OnPrivateMessage(f, text, address);
    };
    engine.OnMultiMessage = [ev](const TMStigs& f, const std::string& text, const std::string& address) {
        if (ev->OnMultiMessage) ev->OnMultiMessage(f, text, address);
    };
    engine.OnConfirm = [this, ev](const AChuvakInfo& peer, uint16_t code) {
        if (ev->OnConfirm) ev->OnConfirm(ValueOf(peer), code);
    };
    engine.OnUserLost = [this, ev](const std::string& nick, const AChuvakInfo& peer) {
        if (!ev->OnUserLost) return;
        PeerValue v = ValueOf(peer);
        v.Nick = nick;
        ev->OnUserLost(v);
    };
    engine.OnUserStatus = [this, ev](const AChuvakInfo& peer, char previous) {
        if (ev->OnUserStatus) ev->OnUserStatus(ValueOf(peer), previous);
    };
    engine.OnLogLine = [ev](const std::string& text) {
        if (ev->OnLogLine) ev->OnLogLine(text);
    };
    engine.OnNickChange = [ev](const TMStigs& f, const std::string& newNick, const std::string& address) {
        if (ev->OnNickChange) ev->OnNickChange(f, newNick, address);
    };
    engine.OnUserInfo = [ev](const TMStigs& f, const std::string& info, const std::string& address) {
        if (ev->OnUserInfo) ev->OnUserInfo(f, info, address);
    };
    engine.OnSendFailed = [this, ev] {
        if (watch_) watch_->SetWatching(true);
        if (ev->OnSendFailed) ev->OnSendFailed();
    };
    engine.OnBell = [this, ev](const AChuvakInfo& peer, int number) {
        if (ev->OnBell) ev->OnBell(ValueOf(peer), number);
    };
    engine.Users.OnUsersChanged = [ev](const TUsers::UserList&) {
        if (ev->OnUsersChanged) ev->OnUsersChanged();
    };
}

} // namespace kelvo
