#pragma once
// TKelvo, the protocol engine: builds and parses datagrams, keeps the peer
// table, the channel topics and the history of sent datagrams, runs delivery
// with resends and presence with keep-alive, and reports through event slots.
// It knows nothing of sockets, clocks or windows: see ports.h.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/datagram.h"
#include "net/ports.h"
#include "net/users.h"

namespace kelvo {

using TMStigs = std::vector<std::string>; // the fields of a received datagram

struct TChanel {
    std::string ChanelName;
    std::string TopicText;
    uint32_t TopicTime = 0;
    std::string SetterAddress;
    std::string SetterNick;
};

struct CmdRec {
    uint16_t Code = 0;
    uint16_t Number = 0;
    std::string Address;
    std::string Data;
};

class TKelvo {
public:
    // Create(port): draws Jitter, starts the announce timer and listens;
    // throws std::runtime_error when listening cannot be set up.
    TKelvo(uint16_t port, DatagramPort& net, const Clock& clock, RandomSource& random);
    ~TKelvo();
    TKelvo(const TKelvo&) = delete;
    TKelvo& operator=(const TKelvo&) = delete;

    // Operations the window calls. Those that send a text the user chose
    // return false, sending nothing, when the datagram would not fit into
    // 2048 bytes.
    void SetNetwork(bool on);
    // The nick and the status are always taken: the nick up to
    // MaxOwnNickSize bytes, and what does not fit into a datagram is cut
    // from the status description on the wire (StatusDescr keeps it whole).
    void SetNick(const std::string& nick);
    void SetStatus(char status);
    void Announce();
    bool SendChatLine(const std::string& channel, const std::string& text,
                      const std::string& destination);
    bool SendPrivate(const std::string& nick, const std::string& text,
                     const std::string& address);
    bool SendMulti(const std::string& text);
    bool SendBell(const AChuvakInfo& recipient, int number);
    void RequestInfo(int position);
    void SendExit();
    void SendNickList();
    bool SetTopic(const std::string& channel, const std::string& text, uint32_t time);
    void QueryTopic(const std::string& channel);
    int AddTopic(const std::string& channel, const std::string& text, uint32_t time,
                 const std::string& setterAddress, const std::string& setterNick);
    TChanel* FindTopic(const std::string& channel);
    TChanel* TopicAt(int position);
    void RequestResend(int position, uint16_t code, uint16_t first, uint16_t last);

    // The receive path and the two timer ticks, called by the host.
    void Dispatch(std::string_view datagram, const std::string& source);
    void ResendTick();
    void AnnounceTick();

    // The longest own nick: an announce still fits with it, the status and
    // an empty topic.
    static constexpr std::size_t MaxOwnNickSize = MaxSendSize - HeaderSize - 8 - 4;

    const TimerState& ResendTimer() const { return resendTimer_; }
    const TimerState& AnnounceTimer() const { return announceTimer_; }
    // Raised whenever either timer starts or stops, so a host can re-arm.
    std::function<void()> OnTimersChanged;

    // Written by the window.
    std::string OwnAddress;
    std::string BroadcastAddress;
    std::string AboutText;
    std::string VersionText;
    std::string StatusDescr;

    const std::string& OwnNick() const { return ownNick_; }
    char OwnStatus() const { return ownStatus_; }
    int Jitter() const { return jitter_; }
    uint8_t IdleTicks() const { return idleTicks_; }
    uint16_t Port() const { return port_; }
    const std::vector<CmdRec>& SentHistory() const { return sentHistory_; }
    const std::vector<TChanel>& TopicList() const { return topicList_; }
    TUsers Users;

    // Event slots, in this order; an empty slot raises nothing.
    std::function<void(const TMStigs&, const std::string& address)> OnNewUser;
    std::function<void(const TMStigs&, const std::string& address)> OnUserExit;
    std::function<void(const std::string& channel)> OnTopicChange;
    std::function<void(const TMStigs&, const std::string& channel, const std::string& text)> OnChatLine;
    std::function<void(const TMStigs&, const std::string& text, const std::string& address)> OnPrivateMessage;
    std::function<void(const TMStigs&, const std::string& text, const std::string& address)> OnMultiMessage;
    std::function<void(const AChuvakInfo& peer, uint16_t code)> OnConfirm;
    std::function<void(const std::string& nick, const AChuvakInfo& peer)> OnUserLost;
    std::function<void(const AChuvakInfo& peer, char previousStatus)> OnUserStatus;
    std::function<void(const std::string& text)> OnLogLine;
    std::function<void(const TMStigs&, const std::string& newNick, const std::string& address)> OnNickChange;
    std::function<void(const TMStigs&, const std::string& info, const std::string& address)> OnUserInfo;
    std::function<void()> OnSendFailed;
    std::function<void(const AChuvakInfo& peer, int number)> OnBell;

private:
    // Send path and datagram building (ukelvo.cpp).
    bool SendDatagram(const std::string& destination, std::string_view bytes);
    uint16_t NextNumber(uint16_t code);
    std::string Compose(uint16_t code, std::string_view numeric,
                        const std::vector<std::string_view>& fields);
    static bool Fits(uint16_t code, const std::vector<std::string_view>& fields);
    // Cuts the fields at `cuttable` (the first one down to empty before the
    // next) at their ends until the datagram fits; false when it cannot.
    static bool CutToFit(uint16_t code, std::vector<std::string_view>& fields,
                         std::initializer_list<std::size_t> cuttable);
    uint32_t NowSeconds() const;
    void StartTimer(TimerState& timer);
    void StopTimer(TimerState& timer);
    int FindOrAdd(const std::string& nick, const std::string& address);
    // The numbers of a received datagram, read before any handler runs
    // (missing bytes read as 0; the numeric block's meaning depends on the code).
    struct ReceivedNumbers {
        uint16_t code = 0;
        uint16_t number = 0;
        char header[4] = {}; // bytes 1-4, echoed by a confirmation
        uint16_t u16At5 = 0, u16At7 = 0, u16At9 = 0;
        uint32_t u32At5 = 0, u32At9 = 0;
        static ReceivedNumbers Of(std::string_view datagram);
    };
    void Handle(const ReceivedNumbers& numbers, const TMStigs& fields, const std::string& source);

    // Delivery (delivery.cpp).
    void KeepSent(const std::string& destination, uint16_t code, uint16_t number,
                  const std::string& datagram);
    void SendConfirm(std::string_view headerBytes);
    void ResendRange(const std::string& address, uint16_t code, uint16_t first,
                     uint16_t last);
    void AvoidNumbersNear(uint16_t code, uint16_t number, const std::string& confirmer);

    // Presence (presence.cpp).
    void SendWhoIs(const std::string& nick);
    // Who-is questions heard or sent lately, by anyone: the answer goes to
    // everybody, so one question a few seconds ago serves us too.
    bool AskedLately(std::string_view nick) const;
    void NoteAsked(const std::string& nick);
    void CheckNickList(const TMStigs& fields);
    void SetUserStatus(int position, const std::string& status,
                       const std::string& description, bool raiseEvent);
    void SendInfo(int position);

    // Topics (topics.cpp).
    void MergeTopic(uint32_t topicTime, uint32_t senderClock, const std::string& channel,
                    const std::string& text, const std::string& nick);
    void AnswerTopicQuery(uint32_t topicTime, uint32_t senderClock, const std::string& nick,
                          const std::string& channel);

    uint16_t port_;
    DatagramPort& net_;
    const Clock& clock_;
    RandomSource& random_;
    int jitter_ = 0;
    uint8_t idleTicks_ = 0;
    std::string ownNick_;
    char ownStatus_ = '\0';
    std::array<uint16_t, 65536> counters_{};
    std::vector<CmdRec> sentHistory_;
    int historyIndex_ = 0;
    std::vector<TChanel> topicList_;
    int networkTopics_ = 0; // records MergeTopic created for unknown channels
    TimerState resendTimer_;
    TimerState announceTimer_;
    struct Asked {
        std::string nick;
        int64_t at = INT64_MIN / 2; // monotonic ms
    };
    std::array<Asked, 64> asked_;
    std::size_t askedNext_ = 0;
    // Who-is questions a nick list made us ask in the second since then.
    int64_t nickListQuestionsSince_ = INT64_MIN / 2;
    int nickListQuestions_ = 0;
};

} // namespace kelvo
