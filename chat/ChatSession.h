#pragma once
// One chat session, the only door between the chat logic and the protocol
// engine: the engine on its host, the network start-up in the order peers
// see it, the network watch, the engine's events handed up as values, the
// actions the window and kelvo-peer take (each returns what came of it),
// and the goodbye. Nothing above the session reaches the engine.
//
//   ChatSession session(host);
//   session.OnEvent = ...;                    // the handlers first
//   session.CreateEngine();                   // may throw: port taken
//   session.Start(settings, catalogue);       // addresses, nick, about,
//                                             // topics, status, announce
//   session.SendChatLine("Main", "hello");    // actions
//   ...
//   session.Shutdown();                       // goodbye, engine freed

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/NeighbourList.h"
#include "chat/NetworkStartup.h"
#include "net/EngineEvents.h"

namespace kelvo {

class MessageCatalogue;
class NetworkWatch;
class ProtocolEngine;
class SessionHost;
struct ChatSettings;

// What came of an action that sends.
enum class SendOutcome {
    Sent,
    TooLong,    // the text does not fit into one datagram: nothing was sent
    NoSuchPeer, // the peer is no longer in the table
    NotRunning, // no engine (before the start, after the goodbye)
};

// What came of sending a message that awaits confirmations, and the
// engine's number of it (0 when nothing was sent): DeliveryConfirmed and
// DeliveryFailed name it later.
struct SendResult {
    SendOutcome Outcome = SendOutcome::NotRunning;
    MessageId Id = 0;
};

enum class ChannelPresence { In, Out, Unknown };
struct ChannelCount {
    int In = 0;
    int Unknown = 0;
};

class ChatSession {
public:
    explicit ChatSession(SessionHost& host);
    ~ChatSession();
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // Handlers, filled before Start; they stay for the session's life.
    // Every engine event, in order, once the engine has settled after an
    // input or an action. A failed send has already switched the network
    // watch on when its event arrives.
    std::function<void(const EngineEvent&)> OnEvent;
    // The network watch: a console line in chat markup, and the switch to
    // the console tab that follows each of its ticks.
    std::function<void(const std::string& line)> OnConsoleLine;
    std::function<void()> OnShowConsole;
    // After the events of an input that changed the peer table have all
    // been handed to OnEvent: what the table holds now was there before the
    // next input's events. Inputs that leave the table alone skip it, so a
    // flood of lines costs no copy of the table.
    std::function<void()> AfterPeersChanged;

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
    // One tick of the network watch (the host's timer calls it).
    void WatchTick();

    // --- What the engine knows, as values -----------------------------------
    // The peer table, in table order.
    std::vector<PeerInfo> Peers() const;
    int PeerCount() const;
    std::optional<PeerInfo> FindPeer(const std::string& nick, const std::string& address) const;
    // Whether the peer has the channel open, as far as the network told:
    // its announce lists its channels, its lines and topic questions show
    // one more; a peer that started before us and never showed the channel
    // is not known to be in it or out of it. Our own entry has open every
    // channel the window asks about: the window asks only about its own.
    ChannelPresence InChannel(const std::string& nick, const std::string& address,
                              const std::string& channel) const;
    // How many entries of the table are in the channel (our own included),
    // and of how many that is not known.
    ChannelCount CountInChannel(const std::string& channel) const;
    std::optional<ChannelTopic> Topic(const std::string& channel) const;
    std::string OwnNick() const;
    PeerStatus OwnStatus() const;
    std::string StatusText() const;
    std::string AboutText() const;
    std::string OwnAddress() const;
    std::string BroadcastAddress() const;
    // The peers whose confirmation of a sent message is still awaited.
    std::vector<PeerInfo> AwaitingConfirmation(MessageId message) const;

    // --- Actions -------------------------------------------------------------
    // A chat line to everybody on the channel. The own line is not shown
    // here: it shows when the broadcast comes back.
    SendOutcome SendChatLine(const std::string& channel, const std::string& text);
    // A recipient the table does not know gets it once, and its failure
    // is reported at once (nothing awaits its confirmation).
    SendResult SendPrivate(const std::string& nick, const std::string& address, const std::string& text);
    // Awaited from every peer in the table but ourselves (AwaitingConfirmation
    // right after the send names them).
    SendResult SendToAll(const std::string& text);
    SendResult SendBell(const std::string& nick, const std::string& address, int number);
    SendOutcome RequestInfo(const std::string& nick, const std::string& address);
    // Our own topic for the channel, set now; a changed record is reported
    // as a TopicChanged event like one from the network.
    SendOutcome SetTopic(const std::string& channel, const std::string& text);
    // The topic with a time in the past (a default nobody set).
    SendOutcome SetTopicAt(const std::string& channel, const std::string& text, std::uint32_t unixTime);
    void QueryTopic(const std::string& channel);
    void SetAbout(const std::string& text);
    // The status with its words, sent to everybody.
    void SetStatus(PeerStatus status, const std::string& text);
    // The status alone, keeping the words.
    void SendStatus(PeerStatus status);
    // New words for the status, sent with the next status.
    void SetStatusText(const std::string& text);
    void SetNick(const std::string& nick);
    void SendNickList();
    // The neighbours as the user lists them: the usable entries reach the
    // engine at once. The check of each entry against the own segment.
    void SetNeighbours(const std::vector<std::string>& entries);
    std::vector<NeighbourCheck> CheckNeighbours(const std::vector<std::string>& entries) const;

private:
    // After every action: the host re-arms its timer and the events go up.
    void Settle();
    // Hands the engine's queued events to OnEvent (after each input too).
    void DeliverEvents();
    // Runs an engine command that sends a text, then settles; a text the
    // engine did not take was too long.
    template <class Command>
    SendOutcome Send(Command command);
    // The same for a command that gives back the message's number.
    template <class Command>
    SendResult SendMessage(Command command);
    // Runs an engine command that reports nothing, then settles.
    template <class Command>
    void Run(Command command);

    SessionHost& host_;
    ProtocolEngine* engine_ = nullptr;
    std::unique_ptr<NetworkWatch> watch_;
    bool delivering_ = false;
};

} // namespace kelvo
