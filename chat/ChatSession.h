#pragma once
// One chat session: the engine on its host, the network start-up in the
// order peers see it, the network watch, the events as values, and the
// goodbye. The window and kelvo-peer both start the network through this,
// so neither re-types the order.
//
//   ChatSession session(host);
//   session.Events.OnChatLine = ...;          // the handlers first
//   session.CreateEngine();                   // may throw: port taken
//   session.Start(settings, catalogue);       // addresses, nick, about,
//                                             // topics, status, announce
//   ...
//   session.Shutdown();                       // goodbye, engine freed

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatEvents.h"
#include "chat/NetworkStartup.h"

namespace kelvo {

class MessageCatalogue;
class NetworkWatch;
class SessionHost;
class TKelvo;
struct ChatSettings;

class ChatSession {
public:
    explicit ChatSession(SessionHost& host);
    ~ChatSession();
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // Handlers, filled before Start; they stay for the session's life.
    ChatEvents Events;

    // The engine on port 8177 with its version text. Throws
    // std::runtime_error when the port cannot be opened.
    void CreateEngine();
    // The rest of the network start-up with the settings as read from
    // chat.ini (defaults applied); the catalogue gives "ChatOn"/"ChatOff".
    NetworkStartupResult Start(const ChatSettings& settings, const MessageCatalogue& catalogue);
    // The goodbye to every peer, then the engine is freed. Failures are
    // ignored; a second call does nothing.
    void Shutdown();

    bool Running() const { return engine_ != nullptr; }
    // For the engine's operations (sending, topics, status). Keep no
    // pointer or reference into its tables: read them through the value
    // accessors below.
    TKelvo& Engine();
    NetworkWatch& Watch();

    // The peer table, copied, in table order.
    std::vector<PeerValue> Peers() const;
    int PeerCount() const;
    std::optional<PeerValue> FindPeer(const std::string& nick, const std::string& address) const;
    std::optional<TopicValue> Topic(const std::string& channel) const;

    // Operations that name a peer by nick and address: false when the
    // peer is no longer in the table.
    bool RequestInfo(const std::string& nick, const std::string& address);
    bool SendBell(const std::string& nick, const std::string& address, int number);

    // One tick of the network watch (the host's timer calls it).
    void WatchTick();

private:
    void WireEvents(TKelvo& engine);
    PeerValue ValueOf(const struct AChuvakInfo& entry) const;

    SessionHost& host_;
    TKelvo* engine_ = nullptr;
    std::unique_ptr<NetworkWatch> watch_;
};

} // namespace kelvo
