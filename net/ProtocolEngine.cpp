#include "net/ProtocolEngine.h"

#include <algorithm>
#include <stdexcept>

namespace kelvo {

// The command table: every code with its wire layout, its delivery rules
// and the receiver's action. Building, parsing, checking and dispatching
// all read it. Field rules: at least `minFields` fields, field
// `nonEmptyField` not empty, and the action reads `readFields` of them.
const CommandRow* FindCommand(uint16_t code) {
    using E = ProtocolEngine;
    //   code            name           numeric fields    kept   awaits confirmed handler
    static const CommandRow kCommands[] = {
        {cmdAnnounce,    "announce",     8, {1, 1, 4}, false, false, true,  &E::HandleAnnounce},
        {cmdChatLine,    "chat line",    0, {1, 1, 3}, true,  false, false, &E::HandleMessage},
        {cmdPrivate,     "private",      0, {1, 1, 3}, true,  true,  true,  &E::HandleMessage},
        {cmdMulti,       "to all",       0, {1, 1, 2}, true,  true,  true,  &E::HandleMessage},
        {cmdConfirm,     "confirmation", 4, {1, 1, 3}, true,  false, false, &E::HandleConfirm},
        {cmdExit,        "goodbye",      0, {1, 1, 1}, false, false, false, &E::HandleExit},
        {cmdResend,      "resend",       6, {1, 1, 1}, false, false, false, &E::HandleResend},
        {cmdNickList,    "nick list",    0, {1, 1, 1}, false, false, false, &E::HandleNickList},
        {cmdWhoIs,       "who is",       0, {2, 1, 2}, false, false, false, &E::HandleWhoIs},
        {cmdWhoIsReply,  "who-is reply", 0, {2, 2, 4}, false, false, false, &E::HandleWhoIsReply},
        {cmdNick,        "nick",         0, {2, 0, 2}, false, false, false, &E::HandleNick},
        {cmdTopic,       "topic",        8, {1, 1, 3}, false, false, false, &E::HandleTopic},
        {cmdTopicQuery,  "topic query",  8, {1, 1, 2}, false, false, false, &E::HandleTopicQuery},
        {cmdStatus,      "status",       0, {1, 1, 3}, false, false, false, &E::HandleStatus},
        {cmdInfoRequest, "info request", 0, {1, 1, 1}, false, false, false, &E::HandleInfoRequest},
        {cmdInfo,        "info",         0, {2, 1, 2}, false, false, false, &E::HandleInfo},
        {cmdBell,        "bell",         2, {1, 1, 1}, true,  true,  true,  &E::HandleBell},
    };
    if (code < cmdAnnounce || code > cmdBell) return nullptr;
    for (const CommandRow& row : kCommands)
        if (row.code == code) return &row;
    return nullptr;
}

ProtocolEngine::ProtocolEngine(uint16_t port, DatagramPort& net, RandomSource& random, Instant now)
    : port_(port), net_(net), random_(random), now_(now) {
    peers_.KeepAddress(&ownAddress_);
    resendTimer_.intervalMs = 1000;
    jitter_ = static_cast<int>(random_.Below(20));
    // A confirmation names only a code and a number, not whose datagram it
    // confirms. Were every counter to start at 0, two peers messaging the
    // same recipient would use the same numbers, and the confirmation of
    // one message would pass for the other's. Random starts make that rare;
    // receivers take the first number they hear from a peer as it comes.
    // Starts stay in the lower half, so that a counter wraps only after
    // 32768 datagrams of its code.
    for (uint16_t code = cmdAnnounce; code <= cmdBell; ++code)
        if (IsCommand(code)) counters_[code] = static_cast<uint16_t>(random_.Below(0x8000));
    announceTimer_.intervalMs = 30000 + jitter_;
    StartTimer(announceTimer_);
    if (!net_.Listen(port_))
        throw std::runtime_error("cannot listen on UDP port " + std::to_string(port_));
}

ProtocolEngine::~ProtocolEngine() { net_.StopListening(); }

void ProtocolEngine::SetNetwork(bool on, Instant now) {
    now_ = now;
    net_.StopListening();
    if (on) {
        net_.Listen(port_); // a failure leaves the engine deaf until the next try
        StartTimer(announceTimer_);
    } else {
        StopTimer(announceTimer_);
        StopTimer(resendTimer_);
        delayedQuestions_.clear();
        announceConfirm_.reset();
        startListDue_.reset();
    }
    Settle();
}

uint32_t ProtocolEngine::NowSeconds() const { return UnixSeconds(now_.WallMs); }

void ProtocolEngine::StartTimer(Timer& timer) { timer.deadline = now_.MonotonicMs + timer.intervalMs; }

std::optional<int64_t> ProtocolEngine::NextDeadline() const {
    std::optional<int64_t> next;
    for (const std::optional<int64_t>& d :
         {resendTimer_.deadline, announceTimer_.deadline, QuestionDeadline(), AnnounceConfirmDeadline(), startListDue_})
        if (d && (!next || *d < *next)) next = d;
    return next;
}

void ProtocolEngine::HandleTimeout(Instant now) {
    if (resendTimer_.deadline && *resendTimer_.deadline <= now.MonotonicMs) ResendTick(now);
    if (announceTimer_.deadline && *announceTimer_.deadline <= now.MonotonicMs) AnnounceTick(now);
    if (const auto due = QuestionDeadline(); due && *due <= now.MonotonicMs) AskDelayedQuestions(now);
    if (const auto due = AnnounceConfirmDeadline(); due && *due <= now.MonotonicMs) ConfirmWaitingAnnounces(now);
    if (startListDue_ && *startListDue_ <= now.MonotonicMs) SendStartList(now);
}

std::optional<EngineEvent> ProtocolEngine::PollEvent() {
    if (eventsTaken_ == events_.size()) return std::nullopt;
    std::optional<EngineEvent> event(std::move(events_[eventsTaken_++]));
    if (eventsTaken_ == events_.size()) {
        events_.clear();
        eventsTaken_ = 0;
    } else if (eventsTaken_ >= 256 && eventsTaken_ * 2 >= events_.size()) {
        // A host that takes fewer than come keeps no husks of taken ones.
        events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(eventsTaken_));
        eventsTaken_ = 0;
    }
    return event;
}

void ProtocolEngine::Settle() {
    for (DroppedPending& dropped : peers_.TakeDroppedPending())
        GiveUp(PeerInfo{.Nick = dropped.Nick, .Address = dropped.Address}, dropped.Item);
    if (peers_.TakeChanged()) Emit(PeersChanged{});
}

PeerInfo ProtocolEngine::InfoOf(const PeerEntry& entry, int64_t now) const {
    const int64_t silent = PeerTable::SecondsSilent(entry, now);
    return PeerInfo{entry.Nick, entry.Address, entry.Status, entry.StatusText, silent > 0 ? silent : 0};
}

PeerInfo ProtocolEngine::InfoAt(int position) const {
    const PeerEntry* e = peers_.UserAt(position);
    return e ? InfoOf(*e, now_.MonotonicMs) : PeerInfo{};
}

uint16_t ProtocolEngine::NextNumber(uint16_t code) {
    uint16_t& counter = counters_[code];
    counter = counter == 65535 ? 0 : static_cast<uint16_t>(counter + 1);
    return counter;
}

bool ProtocolEngine::Fits(uint16_t code, const std::vector<std::string_view>& fields) {
    return FieldOffset(code) + EncodedFieldsSize(fields) <= MaxSendSize;
}

bool ProtocolEngine::CutToFit(uint16_t code, std::vector<std::string_view>& fields,
                              std::initializer_list<std::size_t> cuttable) {
    std::size_t size = FieldOffset(code) + EncodedFieldsSize(fields);
    for (std::size_t i : cuttable) {
        if (size <= MaxSendSize) break;
        const std::size_t over = size - MaxSendSize;
        const std::size_t keep = fields[i].size() > over ? CutLength(fields[i], fields[i].size() - over) : 0;
        size -= fields[i].size() - keep;
        fields[i] = fields[i].substr(0, keep);
    }
    return size <= MaxSendSize;
}

uint16_t ProtocolEngine::Transmit(uint16_t code, const std::string& destination, std::string_view numeric,
                                  const std::vector<std::string_view>& fields) {
    std::string datagram = BuildHeader(code, NextNumber(code));
    datagram.append(numeric);
    datagram.append(EncodeFields(fields));
    const uint16_t number = counters_[code];
    const CommandRow* row = FindCommand(code);
    if (row->keptForResend) KeepSent(destination, code, number, datagram);
    if (row->awaitsConfirmation) lastAwaitedSent_[code] = number;
    SendDatagram(destination, datagram);
    return number;
}

// Broadcast sends are recognised by the destination text alone: whatever
// the broadcast address holds, they go to 255.255.255.255 (and to the
// neighbours), and they reset the idle count that decides when the nick
// list goes out. A neighbour that cannot be reached fails alone: the own
// segment is still there, so no failure is reported for it.
bool ProtocolEngine::SendDatagram(const std::string& destination, std::string_view bytes) {
    if (bytes.size() > MaxSendSize) return false; // a receiver would get it cut
    if (destination == broadcastAddress_) {
        idleTicks_ = 0;
        const bool sent = net_.SendDatagram("255.255.255.255", port_, bytes);
        for (const std::string& target : NeighbourTargets()) net_.SendDatagram(target, port_, bytes);
        if (sent) return true;
    } else {
        if (!MaySendTo(destination)) return false;
        if (net_.SendDatagram(destination, port_, bytes)) return true;
    }
    Emit(SendFailed{});
    return false;
}

std::vector<std::string> ProtocolEngine::NeighbourTargets() const {
    std::vector<std::string> targets;
    if (neighbours_.empty()) return targets;
    const std::optional<uint32_t> own = ParseIpv4(ownAddress_);
    for (const Subnet& n : neighbours_) {
        if (own && n.Contains(*own)) continue;
        const bool onSegment = std::any_of(localNetworks_.begin(), localNetworks_.end(), [&](const Subnet& local) {
            return local.Prefix <= n.Prefix && local.Contains(n.Network);
        });
        if (onSegment) continue;
        std::string target = Ipv4Text(n.Broadcast());
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(std::move(target));
    }
    return targets;
}

bool ProtocolEngine::MaySendTo(const std::string& address) const {
    if (localNetworks_.empty()) return true;
    const std::optional<uint32_t> a = ParseIpv4(address);
    if (!a) return false;
    // The loopback never leaves this machine.
    if (*a >> 24 == 127) return true;
    // A forged source at a subnet's own address or its broadcast address
    // would have the answer reach every host there.
    const auto wholeSubnet = [&](const Subnet& n) {
        return n.Prefix < 31 && n.Contains(*a) && (*a == n.Network || *a == n.Broadcast());
    };
    if (std::any_of(localNetworks_.begin(), localNetworks_.end(), wholeSubnet) ||
        std::any_of(neighbours_.begin(), neighbours_.end(), wholeSubnet))
        return false;
    const auto holds = [&](const Subnet& n) { return n.Contains(*a); };
    return std::any_of(localNetworks_.begin(), localNetworks_.end(), holds) ||
           std::any_of(neighbours_.begin(), neighbours_.end(), holds);
}

// A peer heard again (under its nick, or a new one at its address) has
// returned: it is more than one datagram from anywhere.
int ProtocolEngine::FindOrAdd(const std::string& nick, const std::string& address) {
    bool addressHeld = false;
    int position = peers_.FindUser(nick, address, addressHeld);
    const bool known = position >= 0 || addressHeld;
    if (position < 0) position = peers_.AddUser(nick, address, now_.MonotonicMs);
    if (known) peers_.Raise(position, PeerStanding::Returned);
    return position;
}

// The datagrams a peer makes itself known with (its start-up sends a nick,
// its status and an announce; running peers answer a newcomer's announce
// with their confirmations), and those that come and go with questions.
static bool IntroducesSender(const ReceivedDatagram& d) {
    switch (d.Code) {
    case cmdAnnounce:
    case cmdNick:
    case cmdStatus:
    case cmdExit:
    case cmdWhoIs:
    case cmdWhoIsReply:
        return true;
    case cmdConfirm:
        return d.U16At5 == cmdAnnounce;
    default:
        return false;
    }
}

void ProtocolEngine::HandleDatagram(std::string_view datagram, const std::string& from, Instant now) {
    now_ = now;
    StopTimer(resendTimer_);
    if (datagram.size() > MaxReceiveSize) return; // not even looked at
    // No host sends from a broadcast address: a datagram that claims to is
    // forged, and an answer to it would go to everybody.
    const bool fromBroadcast = from == broadcastAddress_ || std::string_view(from) == std::string_view("255.255.255.255");
    if (datagram.size() >= HeaderSize && !fromBroadcast &&
        static_cast<unsigned char>(datagram[0]) == IdentifierByte) {
        const uint16_t code = ReadU16(datagram, 1);
        const CommandRow* row = FindCommand(code);
        if (!row) {
            Emit(UnknownCommand{code, from});
        } else {
            ReceivedDatagram d;
            d.Texts = SplitFields(datagram, HeaderSize + row->numericSize);
            if (MeetsFieldRule(row->fields, d.Texts)) {
                // A field the command reads and the datagram lacks reads as
                // empty.
                if (d.Texts.size() < row->fields.readFields) d.Texts.resize(row->fields.readFields);
                d.Code = code;
                d.Number = ReadU16(datagram, 3);
                d.HeaderNumbers = datagram.substr(1, 4);
                d.U16At5 = ReadU16(datagram, 5);
                d.U16At7 = ReadU16(datagram, 7);
                d.U16At9 = ReadU16(datagram, 9);
                d.U32At5 = ReadU32(datagram, 5);
                d.U32At9 = ReadU32(datagram, 9);
                d.From = from;
                d.Size = datagram.size();
                // A datagram that does not introduce its sender, from an
                // address we do not know: we missed the sender's start, so
                // others may have too, and it may have missed us. A who-is
                // about it, which everybody hears and it answers to
                // everybody, repairs both at once.
                const uint64_t created = peers_.EntriesCreated();
                (this->*row->handle)(d);
                const bool missed = !IntroducesSender(d) && from != ownAddress_ &&
                                    (peers_.EntriesCreated() != created ||
                                     (code == cmdNickList && peers_.FindUser(std::string(), from) < 0));
                if (missed && !d.Field(1).empty()) AskLater(d.Field(1), true);
                // Confirmed also when it was a repeat: the sender resends
                // because our first confirmation was lost.
                if (code == cmdAnnounce)
                    ConfirmAnnounce(d);
                else if (row->confirmedByReceiver)
                    SendConfirm(d.HeaderNumbers);
            }
        }
    }
    StartTimer(resendTimer_);
    Settle();
}

// --- The receiver's actions ----------------------------------------------------

void ProtocolEngine::HandleAnnounce(ReceivedDatagram& d) {
    const std::string& nick = d.Field(1);
    const int at = FindOrAdd(nick, d.From);
    // A peer announces itself when it starts: its numbers start afresh.
    if (PeerEntry* e = peers_.UserAt(at)) e->Received.clear();
    PeerAnnounced event{nick, d.From, d.Field(2), d.Field(3), {}};
    for (std::size_t i = 4; i <= d.Texts.size(); ++i) event.Channels.push_back(d.Field(i));
    peers_.SetChannels(at, event.Channels);
    Emit(std::move(event));
    MergeTopic(d.U32At5, d.U32At9, d.Field(4), d.Field(3), nick);
    if (nick != ownNick_ && d.Field(2).size() == 1) SetUserStatus(at, d.Field(2), std::string(), false);
}

void ProtocolEngine::HandleMessage(ReceivedDatagram& d) {
    const std::string& nick = d.Field(1);
    const int at = FindOrAdd(nick, d.From);
    if (!peers_.IsRepeat(at, d.Code, d.Number)) {
        const bool takesMessages = ownStatus_ != PeerStatus::Offline;
        // The message's text is not read again: the event takes it.
        if (d.Code == cmdChatLine) {
            peers_.AddChannel(at, d.Field(2));
            Emit(ChatLineReceived{nick, d.From, d.Field(2), d.TakeField(3)});
        } else if (d.Code == cmdPrivate) {
            if (d.Field(2) == ownNick_ && takesMessages) Emit(PrivateMessageReceived{nick, d.From, d.TakeField(3)});
        } else {
            // Our own message to all comes back through the broadcast; it
            // is not shown to ourselves.
            const PeerEntry* e = peers_.UserAt(at);
            const bool self = e && e->Address == ownAddress_ && e->Nick == ownNick_;
            if (!self && takesMessages) Emit(MessageToAllReceived{nick, d.From, d.TakeField(2)});
        }
        for (const NumberGap& gap : peers_.NoteReceived(at, d.Code, d.Number)) RequestResend(at, gap);
    }
    Touch(at);
}

void ProtocolEngine::HandleConfirm(ReceivedDatagram& d) {
    // Anybody can send a confirmation from an address never heard before;
    // only a peer we know may move our counters.
    const bool known = peers_.FindUser(d.Field(1), d.From) >= 0;
    const int at = FindOrAdd(d.Field(1), d.From);
    const uint16_t confirmedCode = d.U16At5;
    if (const auto confirmed = peers_.RemovePending(at, confirmedCode, d.U16At7)) {
        peers_.Raise(at, PeerStanding::Confirmed);
        Emit(DeliveryConfirmed{InfoAt(at), confirmedCode, confirmed->Message});
    } else if (known && d.From != ownAddress_) {
        AvoidNumbersNear(confirmedCode, d.U16At7, d.From);
    }
    if (d.Field(2).size() == 1) SetUserStatus(at, d.Field(2), d.Field(3), false);
    Touch(at);
}

void ProtocolEngine::HandleExit(ReceivedDatagram& d) {
    const std::string& nick = d.Field(1);
    if (peers_.FindUser(nick, d.From) >= 0) peers_.RemoveUser(nick, d.From, now_.MonotonicMs);
    Emit(PeerLeft{nick, d.From});
}

void ProtocolEngine::HandleResend(ReceivedDatagram& d) {
    if (d.From == ownAddress_) return;
    const int at = FindOrAdd(d.Field(1), d.From);
    ResendRange(d.From, d.U16At5, d.U16At7, d.U16At9);
    Touch(at);
}

// Only a list from a peer we know at that address is compared with ours:
// the list of a forged or unknown sender raises no questions.
void ProtocolEngine::HandleNickList(ReceivedDatagram& d) {
    const int at = peers_.FindUser(d.Field(1), d.From);
    if (at >= 0 && d.From != ownAddress_) CheckNickList(d.Texts, d.Number, d.Size);
    Touch(at);
}

void ProtocolEngine::HandleWhoIs(ReceivedDatagram& d) {
    const std::string& asker = d.Field(1);
    const std::string& about = d.Field(2);
    NoteAsked(about, d.From == ownAddress_);
    if (about == ownNick_) {
        const char status = StatusCode(ownStatus_);
        std::vector<std::string_view> reply{asker, ownNick_, std::string_view(&status, 1), statusText_};
        // The status text gives way when the asker's nick is long, then the
        // asker's nick itself: receivers do not read it.
        if (CutToFit(cmdWhoIsReply, reply, {3, 0})) Transmit(cmdWhoIsReply, broadcastAddress_, {}, reply);
    }
    Touch(FindOrAdd(asker, d.From));
}

void ProtocolEngine::HandleWhoIsReply(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(2), d.From);
    Touch(at);
    if (d.Field(3).size() == 1) SetUserStatus(at, d.Field(3), d.Field(4), true);
}

void ProtocolEngine::HandleNick(ReceivedDatagram& d) {
    const std::string& oldNick = d.Field(1);
    const std::string& newNick = d.Field(2);
    // The entry under the previous nick is replaced. Without one, the
    // address's entry (or a new one) just takes the new nick: going through
    // the previous nick first would change the table twice for nothing a
    // reader could see.
    // The peer's channels stay with it under its new nick.
    const PeerEntry* before = peers_.UserAt(peers_.FindUser(std::string(), d.From));
    const std::vector<std::string> channels = before ? before->Channels : std::vector<std::string>();
    const bool announced = before && before->ChannelsAnnounced;
    if (peers_.FindUser(oldNick, d.From) >= 0 && peers_.RemoveUser(oldNick, d.From, now_.MonotonicMs))
        Emit(NickChanged{oldNick, newNick, d.From});
    const int at = FindOrAdd(newNick, d.From);
    if (const PeerEntry* e = peers_.UserAt(at); e && e->Channels.empty() && !e->ChannelsAnnounced)
        peers_.SetChannels(at, channels, announced);
    Touch(at);
}

// A window asks for a channel's topic when its user switches to the
// channel: with a query when it holds a topic, else with a topic datagram
// whose time lies kUnsetTopicAge before its clock. Either shows the sender
// has the channel open; an answer to somebody's query does not.
void ProtocolEngine::HandleTopic(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    const uint32_t age = d.U32At9 - d.U32At5;
    if (age >= kUnsetTopicAge - 2 && age <= kUnsetTopicAge + 2) peers_.AddChannel(at, d.Field(2));
    Touch(at);
    MergeTopic(d.U32At5, d.U32At9, d.Field(2), d.Field(3), d.Field(1));
}

void ProtocolEngine::HandleTopicQuery(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    peers_.AddChannel(at, d.Field(2));
    Touch(at);
    AnswerTopicQuery(d.U32At5, d.U32At9, d.Field(1), d.Field(2));
}

void ProtocolEngine::HandleStatus(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    Touch(at);
    if (d.Field(2).size() == 1) SetUserStatus(at, d.Field(2), d.Field(3), true);
}

void ProtocolEngine::HandleInfoRequest(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    SendInfo(at);
    Touch(at);
}

void ProtocolEngine::HandleInfo(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    // Only an answer we asked for is shown, and only once.
    if (PeerEntry* e = peers_.UserAt(at); e && e->InfoAsked) {
        Emit(InfoReceived{d.Field(1), d.From, d.Field(2)});
        e->InfoAsked = false;
    }
    Touch(at);
}

void ProtocolEngine::HandleBell(ReceivedDatagram& d) {
    const int at = FindOrAdd(d.Field(1), d.From);
    if (peers_.UserAt(at)) Emit(BellRung{InfoAt(at), d.U16At5});
    Touch(at);
}

} // namespace kelvo
