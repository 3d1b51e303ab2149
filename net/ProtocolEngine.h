#pragma once
// The protocol engine: builds and parses datagrams, keeps the peer table,
// the channel topics and the history of sent datagrams, runs delivery with
// resends and presence with keep-alive. It opens no socket and reads no
// clock (see Ports.h); its surface sorts into four kinds:
//
//   inputs    HandleDatagram(bytes, from, now), HandleTimeout(now)
//   commands  SetNick, SetStatus, Announce, SendChatLine, SendPrivate, ...
//             (those that need the time take `now`)
//   outputs   datagrams through the DatagramPort as they are built, in
//             wire order; events queued as values (EngineEvents.h), taken
//             with PollEvent after each input or command
//   time      NextDeadline(): when the host must call HandleTimeout
//
// Nothing outside runs while the engine handles an input, so its tables
// never change under its feet.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/AddressRate.h"
#include "net/Datagram.h"
#include "net/EngineEvents.h"
#include "net/PeerTable.h"
#include "net/Ports.h"
#include "net/Subnet.h"

namespace kelvo {

// One datagram we sent, kept so that it can be sent again.
struct SentDatagram {
    uint16_t Code = 0;
    uint16_t Number = 0;
    std::string Address; // where it went
    std::string Data;
};

// A received datagram, read once before its command's handler runs
// (missing bytes read as 0; the numeric block's meaning depends on the
// code; fields the command reads and the datagram lacks read as empty).
struct ReceivedDatagram {
    uint16_t Code = 0;
    uint16_t Number = 0;
    std::string_view HeaderNumbers; // bytes 1-4, echoed by a confirmation
    uint16_t U16At5 = 0, U16At7 = 0, U16At9 = 0;
    uint32_t U32At5 = 0, U32At9 = 0;
    kelvo::Fields Texts; // the text fields
    std::string From; // the sender's address
    std::size_t Size = 0; // of the whole datagram
    const std::string& Field(std::size_t n) const { return FieldAt(Texts, n); }
    // The field's text moved out, for the event that carries it on; the
    // field reads as empty afterwards.
    std::string TakeField(std::size_t n) { return n >= 1 && n <= Texts.size() ? std::move(Texts[n - 1]) : std::string(); }
};

class ProtocolEngine {
public:
    // Draws the jitter and the counters' starts, starts the announce timer
    // and listens; throws std::runtime_error when listening cannot be set up.
    ProtocolEngine(uint16_t port, DatagramPort& net, RandomSource& random, Instant now);
    ~ProtocolEngine();
    ProtocolEngine(const ProtocolEngine&) = delete;
    ProtocolEngine& operator=(const ProtocolEngine&) = delete;

    // --- Inputs -----------------------------------------------------------
    void HandleDatagram(std::string_view datagram, const std::string& from, Instant now);
    // Runs every timer whose deadline has come.
    void HandleTimeout(Instant now);
    // The monotonic time of the next deadline; nothing while no timer runs.
    std::optional<int64_t> NextDeadline() const;
    // The next queued event, oldest first; nothing once the queue is empty.
    std::optional<EngineEvent> PollEvent();

    // --- Commands ---------------------------------------------------------
    // Those that send a text the user chose return false, sending nothing,
    // when the datagram would not fit into 2048 bytes.
    void SetNetwork(bool on, Instant now);
    // The nick and the status are always taken: the nick up to
    // MaxOwnNickSize bytes, and what does not fit into a datagram is cut
    // from the status text on the wire (StatusText keeps it whole).
    void SetNick(const std::string& nick);
    void SetStatus(PeerStatus status);
    void Announce(Instant now);
    bool SendChatLine(const std::string& channel, const std::string& text, const std::string& destination);
    // The messages that await confirmations give back their MessageId (0:
    // nothing was sent). A confirmation or a failure names it later.
    MessageId SendPrivate(const std::string& nick, const std::string& text, const std::string& address);
    MessageId SendMulti(const std::string& text);
    // Nothing also when the peer is not in the table.
    MessageId SendBell(const std::string& nick, const std::string& address, int number);
    bool RequestInfo(const std::string& nick, const std::string& address);
    void SendExit();
    void SendNickList();
    bool SetTopic(const std::string& channel, const std::string& text, uint32_t time, Instant now);
    void QueryTopic(const std::string& channel, Instant now);
    // A topic record as chat.ini keeps it (the start-up adds one per channel).
    void AddTopic(const std::string& channel, const std::string& text, uint32_t time,
                  const std::string& setterAddress, const std::string& setterNick, Instant now);

    void SetOwnAddress(const std::string& address) { ownAddress_ = address; }
    void SetBroadcastAddress(const std::string& address) { broadcastAddress_ = address; }
    void SetAboutText(const std::string& text) { aboutText_ = text; }
    void SetVersionText(const std::string& text) { versionText_ = text; }
    // The words that go with the status (sent with the next status).
    void SetStatusText(const std::string& text) { statusText_ = text; }
    // Neighbours: hosts and subnets beyond a router, which the broadcast
    // does not reach. What goes to the broadcast also goes to each listed
    // address and to the directed broadcast of each listed subnet (one
    // datagram each; those on the own segment are left out, the broadcast
    // reaches them). The own segment: the subnets of the host's interfaces.
    // Once it is known, a datagram goes to one address only when the
    // address lies on the own segment or in a listed entry: a forged
    // source address never makes us send anywhere else.
    void SetNeighbours(std::vector<Subnet> neighbours) { neighbours_ = std::move(neighbours); }
    void SetLocalNetworks(std::vector<Subnet> networks) { localNetworks_ = std::move(networks); }
    const std::vector<Subnet>& Neighbours() const { return neighbours_; }
    const std::vector<Subnet>& LocalNetworks() const { return localNetworks_; }
    // Where a broadcast goes besides 255.255.255.255, in list order.
    std::vector<std::string> NeighbourTargets() const;
    bool MaySendTo(const std::string& address) const;

    // --- State, read only ---------------------------------------------------
    const PeerTable& Peers() const { return peers_; }
    // The entry as a value, with its silence measured at `now` (monotonic).
    PeerInfo InfoOf(const PeerEntry& entry, int64_t now) const;
    std::optional<ChannelTopic> Topic(const std::string& channel) const;
    const std::vector<ChannelTopic>& Topics() const { return topics_; }
    const std::vector<SentDatagram>& SentHistory() const { return sentHistory_; }
    // The peers whose confirmation of the message is still awaited (a
    // message to all awaits every peer in the table when it went out but
    // ourselves), in table order.
    std::vector<PeerInfo> AwaitingConfirmation(MessageId message) const;
    const std::string& OwnNick() const { return ownNick_; }
    PeerStatus OwnStatus() const { return ownStatus_; }
    const std::string& StatusText() const { return statusText_; }
    const std::string& OwnAddress() const { return ownAddress_; }
    const std::string& BroadcastAddress() const { return broadcastAddress_; }
    const std::string& AboutText() const { return aboutText_; }
    const std::string& VersionText() const { return versionText_; }
    int Jitter() const { return jitter_; }
    uint8_t IdleTicks() const { return idleTicks_; }
    uint16_t Port() const { return port_; }
    std::optional<int64_t> ResendDeadline() const { return resendTimer_.deadline; }
    std::optional<int64_t> AnnounceDeadline() const { return announceTimer_.deadline; }
    int64_t AnnounceIntervalMs() const { return announceTimer_.intervalMs; }

    // The two timers' ticks, which HandleTimeout runs when they are due;
    // tests run them by hand.
    void ResendTick(Instant now);
    void AnnounceTick(Instant now);
    // Asks the questions a nick list raised whose time has come; when the
    // first comes due.
    void AskDelayedQuestions(Instant now);
    std::optional<int64_t> QuestionDeadline() const;
    // Sends the confirmation that waits for the announces heard lately
    // (HandleTimeout runs it when it is due); when it goes out.
    void ConfirmWaitingAnnounces(Instant now);
    // Sends the nick list that follows the announce (HandleTimeout runs it
    // when it is due); when it goes out.
    void SendStartList(Instant now);
    std::optional<int64_t> AnnounceConfirmDeadline() const {
        return announceConfirm_ ? std::optional<int64_t>(announceConfirm_->due) : std::nullopt;
    }


private:
    friend const CommandRow* FindCommand(uint16_t code);
    struct Timer {
        int64_t intervalMs = 0;
        std::optional<int64_t> deadline; // monotonic ms; nothing while stopped
    };

    // Send path (ProtocolEngine.cpp).
    bool SendDatagram(const std::string& destination, std::string_view bytes);
    // Builds the datagram of `code` with the next number and sends it; a
    // code kept for resends goes into the history first. The number used.
    uint16_t Transmit(uint16_t code, const std::string& destination, std::string_view numeric,
                      const std::vector<std::string_view>& fields);
    uint16_t NextNumber(uint16_t code);
    static bool Fits(uint16_t code, const std::vector<std::string_view>& fields);
    // Cuts the fields at `cuttable` (the first one down to empty before the
    // next) at their ends until the datagram fits, never inside a character
    // reference; false when it cannot.
    static bool CutToFit(uint16_t code, std::vector<std::string_view>& fields,
                         std::initializer_list<std::size_t> cuttable);
    uint32_t NowSeconds() const;
    void StartTimer(Timer& timer);
    static void StopTimer(Timer& timer) { timer.deadline.reset(); }
    int FindOrAdd(const std::string& nick, const std::string& address);
    void Touch(int position) { peers_.Touch(position, now_.MonotonicMs); }
    // Built in place at the queue's end.
    template <typename Event> void Emit(Event&& event) { events_.emplace_back(std::forward<Event>(event)); }
    // After every input and command: a changed table becomes one event.
    void Settle();
    PeerInfo InfoAt(int position) const;

    // The receiver's action per command (ProtocolEngine.cpp), found through
    // the command table.
    void HandleAnnounce(ReceivedDatagram& d);
    void HandleMessage(ReceivedDatagram& d); // chat line, private, to all
    void HandleConfirm(ReceivedDatagram& d);
    void HandleExit(ReceivedDatagram& d);
    void HandleResend(ReceivedDatagram& d);
    void HandleNickList(ReceivedDatagram& d);
    void HandleWhoIs(ReceivedDatagram& d);
    void HandleWhoIsReply(ReceivedDatagram& d);
    void HandleNick(ReceivedDatagram& d);
    void HandleTopic(ReceivedDatagram& d);
    void HandleTopicQuery(ReceivedDatagram& d);
    void HandleStatus(ReceivedDatagram& d);
    void HandleInfoRequest(ReceivedDatagram& d);
    void HandleInfo(ReceivedDatagram& d);
    void HandleBell(ReceivedDatagram& d);

    // Delivery (Delivery.cpp).
    void KeepSent(const std::string& destination, uint16_t code, uint16_t number, const std::string& datagram);
    void SendConfirm(std::string_view headerNumbers);
    void ConfirmAnnounce(const ReceivedDatagram& d);
    void RequestResend(int position, const NumberGap& gap);
    void ResendRange(const std::string& address, uint16_t code, uint16_t first, uint16_t last);
    void AvoidNumbersNear(uint16_t code, uint16_t number, const std::string& confirmer);
    // Reports the failure of the awaited item (once).
    void GiveUp(const PeerInfo& peer, PendingItem& item);

    // Presence (Presence.cpp).
    // False when the nick was asked about lately (AskedLately) or its
    // question would not fit.
    bool SendWhoIs(const std::string& nick, bool again = false);
    // The same, paid from the questions left until the next announce tick.
    bool AskWithinBudget(const std::string& nick);
    // Asks about the nick after a random while of up to kQuestionDelayMs,
    // unless somebody asks first (AskDelayedQuestions); asks again up to
    // `retries` times while the nick stays unknown.
    void AskLater(const std::string& nick, bool fromBudget, int retries = 0);
    // Who-is questions heard or sent lately, by anyone: the answer goes to
    // everybody, so one question a few seconds ago serves us too. `again`:
    // by anyone but us, within the last kRetryMs (a question we ask again
    // because no answer came).
    bool AskedLately(std::string_view nick, bool again = false) const;
    void NoteAsked(const std::string& nick, bool byUs);
    // `listNumber` is the list's number in its header, `listSize` the
    // datagram's size.
    void CheckNickList(const Fields& fields, uint16_t listNumber, std::size_t listSize);
    void SetUserStatus(int position, const std::string& status, const std::string& text, bool raiseEvent);
    void SendInfo(int position);

    // Topics (Topics.cpp).
    ChannelTopic* FindTopic(const std::string& channel);
    // Takes the topic into its record (when there is one) and tells the
    // network; `report` raises TopicChanged for the record.
    bool PublishTopic(const std::string& channel, const std::string& text, uint32_t time, bool report);
    void MergeTopic(uint32_t topicTime, uint32_t senderClock, const std::string& channel,
                    const std::string& text, const std::string& nick);
    void AnswerTopicQuery(uint32_t topicTime, uint32_t senderClock, const std::string& nick,
                          const std::string& channel);

    uint16_t port_;
    DatagramPort& net_;
    RandomSource& random_;
    Instant now_; // the time of the input or command being handled
    int jitter_ = 0;
    uint8_t idleTicks_ = 0;
    std::string ownNick_;
    PeerStatus ownStatus_ = PeerStatus::Active;
    std::string statusText_;
    std::string ownAddress_;
    std::string broadcastAddress_;
    std::string aboutText_;
    std::string versionText_;
    std::vector<Subnet> neighbours_;
    std::vector<Subnet> localNetworks_;
    std::array<uint16_t, 65536> counters_{};
    // The number of the last datagram sent of each code that awaits a
    // confirmation: receivers know it as our last.
    std::unordered_map<uint16_t, uint16_t> lastAwaitedSent_;
    std::vector<SentDatagram> sentHistory_;
    int historyIndex_ = 0;
    MessageId lastMessageId_ = 0;
    std::vector<ChannelTopic> topics_;
    int networkTopics_ = 0; // records MergeTopic created for unknown channels
    PeerTable peers_;
    Timer resendTimer_;
    Timer announceTimer_;
    // The queue: events_[eventsTaken_] is the oldest not taken yet. Once
    // all are taken it is cleared and keeps its room, so a steady stream of
    // datagrams queues its events without allocating.
    std::vector<EngineEvent> events_;
    std::size_t eventsTaken_ = 0;
    struct Asked {
        std::string nick;
        int64_t at = INT64_MIN / 2; // monotonic ms
        bool byUs = false;
    };
    std::array<Asked, 64> asked_;
    std::size_t askedNext_ = 0;
    // Datagrams sent again at an address's request, and info answers: the
    // asker's address can be forged, so both are bounded per address (and
    // the answers, 2 KB each, also in all).
    AddressRate resentTo_{8, 1 << 30};
    AddressRate infoAnsweredTo_{1, 4};
    // The one confirmation that waits to confirm the announces heard
    // lately: the header numbers of the first of them. An announce is
    // alone when we confirmed none of another peer's within a second.
    static constexpr uint32_t kAnnounceConfirmSpreadMs = 500;
    static constexpr int64_t kAnnounceAloneMs = 1000;
    int64_t lastAnnounceConfirmAt_ = INT64_MIN / 2; // monotonic ms
    struct DelayedConfirm {
        std::string numbers;
        int64_t due = 0; // monotonic ms
    };
    std::optional<DelayedConfirm> announceConfirm_;
    // When the nick list that follows our announce goes out.
    static constexpr int64_t kStartListMinMs = 3000;
    static constexpr uint32_t kStartListSpreadMs = 2000;
    std::optional<int64_t> startListDue_;
    // Who-is questions a tick and what follows it until the next may ask.
    static constexpr int kQuestionsPerTick = 8;
    int questionsLeft_ = kQuestionsPerTick;
    // Questions a nick list raised, each asked at its time unless somebody
    // asked it first (AskDelayedQuestions).
    static constexpr uint32_t kQuestionDelayMs = 2000;
    static constexpr std::size_t kDelayedQuestionsKept = 16;
    struct DelayedQuestion {
        std::string nick;
        int64_t due = 0; // monotonic ms
        bool fromBudget = false; // paid from the questions left until the next tick
        int retries = 0; // times it is asked again while the nick stays unknown
        bool again = false; // asked before, found no answer
    };
    static constexpr int kQuestionRetries = 2;
    static constexpr int64_t kRetryMs = 1000;
    static constexpr uint32_t kRetrySpreadMs = 1000;
    std::vector<DelayedQuestion> delayedQuestions_;
    // Who-is questions a nick list made us ask in the second since then.
    int64_t nickListQuestionsSince_ = INT64_MIN / 2;
    int nickListQuestions_ = 0;
};

} // namespace kelvo
