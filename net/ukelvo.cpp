#include "net/ukelvo.h"

#include <algorithm>
#include <stdexcept>

namespace kelvo {

namespace {
// "Неизвесная команда " in Windows-1251.
const char kUnknownCommand[] =
    "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0 ";
} // namespace

TKelvo::TKelvo(uint16_t port, DatagramPort& net, const Clock& clock, RandomSource& random)
    : Users(clock), port_(port), net_(net), clock_(clock), random_(random) {
    Users.KeepAddress(&OwnAddress);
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

TKelvo::~TKelvo() { net_.StopListening(); }

void TKelvo::SetNetwork(bool on) {
    net_.StopListening();
    if (on) {
        net_.Listen(port_); // a failure leaves the engine deaf until the next try
        StartTimer(announceTimer_);
    } else {
        StopTimer(announceTimer_);
        StopTimer(resendTimer_);
    }
}

uint32_t TKelvo::NowSeconds() const { return UnixSeconds(clock_.LocalMillis()); }

void TKelvo::StartTimer(TimerState& timer) {
    timer.running = true;
    timer.deadlineMs = clock_.MonotonicMillis() + timer.intervalMs;
    if (OnTimersChanged) OnTimersChanged();
}

void TKelvo::StopTimer(TimerState& timer) {
    timer.running = false;
    if (OnTimersChanged) OnTimersChanged();
}

uint16_t TKelvo::NextNumber(uint16_t code) {
    uint16_t& counter = counters_[code];
    counter = counter == 65535 ? 0 : static_cast<uint16_t>(counter + 1);
    return counter;
}

bool TKelvo::Fits(uint16_t code, const std::vector<std::string_view>& fields) {
    return FieldOffset(code) + EncodedFieldsSize(fields) <= MaxSendSize;
}

bool TKelvo::CutToFit(uint16_t code, std::vector<std::string_view>& fields,
                      std::initializer_list<std::size_t> cuttable) {
    std::size_t size = FieldOffset(code) + EncodedFieldsSize(fields);
    for (std::size_t i : cuttable) {
        if (size <= MaxSendSize) break;
        const std::size_t cut = std::min(fields[i].size(), size - MaxSendSize);
        fields[i].remove_suffix(cut);
        size -= cut;
    }
    return size <= MaxSendSize;
}

std::string TKelvo::Compose(uint16_t code, std::string_view numeric,
                            const std::vector<std::string_view>& fields) {
    std::string datagram = BuildHeader(code, NextNumber(code));
    datagram.append(numeric);
    datagram.append(EncodeFields(fields));
    return datagram;
}

// Broadcast sends are recognised by the destination text alone: whatever
// BroadcastAddress holds, they go to 255.255.255.255, and they reset the
// idle count that decides when the nick list goes out.
bool TKelvo::SendDatagram(const std::string& destination, std::string_view bytes) {
    if (bytes.size() > MaxSendSize) return false; // a receiver would get it cut
    std::string target = destination;
    if (target == BroadcastAddress) {
        idleTicks_ = 0;
        target = "255.255.255.255";
    }
    if (net_.SendDatagram(target, port_, bytes)) return true;
    if (OnSendFailed) OnSendFailed();
    return false;
}

TKelvo::ReceivedNumbers TKelvo::ReceivedNumbers::Of(std::string_view datagram) {
    ReceivedNumbers n;
    n.code = ReadU16(datagram, 1);
    n.number = ReadU16(datagram, 3);
    for (std::size_t i = 0; i < sizeof n.header; ++i) n.header[i] = datagram[1 + i];
    n.u16At5 = ReadU16(datagram, 5);
    n.u16At7 = ReadU16(datagram, 7);
    n.u16At9 = ReadU16(datagram, 9);
    n.u32At5 = ReadU32(datagram, 5);
    n.u32At9 = ReadU32(datagram, 9);
    return n;
}

int TKelvo::FindOrAdd(const std::string& nick, const std::string& address) {
    int position = Users.FindUser(nick, address);
    return position >= 0 ? position : Users.AddUser(nick, address);
}

void TKelvo::Dispatch(std::string_view datagram, const std::string& source) {
    StopTimer(resendTimer_);
    if (datagram.size() > MaxReceiveSize) return;
    // An own copy of the source: the text the caller passed may belong to
    // an entry a handler removes. The datagram itself is read only here,
    // before any handler runs.
    const std::string from = source;
    if (datagram.size() >= HeaderSize && static_cast<unsigned char>(datagram[0]) == IdentifierByte) {
        const uint16_t code = ReadU16(datagram, 1);
        if (!IsCommand(code)) {
            if (OnLogLine) OnLogLine(kUnknownCommand + std::to_string(code) + " " + from);
        } else {
            TMStigs fields = SplitFields(datagram, FieldOffset(code));
            if (MeetsFieldRule(code, fields)) {
                // A field the command reads and the datagram lacks reads as
                // empty, for the engine and for the handlers alike.
                const std::size_t reads = FieldRuleOf(code).readFields;
                if (fields.size() < reads) fields.resize(reads);
                Handle(ReceivedNumbers::Of(datagram), fields, from);
            }
        }
    }
    StartTimer(resendTimer_);
}

// The receiver's action per command. Every event may run a handler that
// sends or changes the peer table, so after each event the sender's entry is
// looked up again by its serial rather than kept by position.
void TKelvo::Handle(const ReceivedNumbers& n, const TMStigs& fields, const std::string& source) {
    const uint16_t code = n.code;
    const uint16_t number = n.number;
    const std::string& f1 = FieldAt(fields, 1);
    const std::string& f2 = FieldAt(fields, 2);
    const std::string& f3 = FieldAt(fields, 3);
    const std::string& f4 = FieldAt(fields, 4);
    const std::string_view headerNumbers(n.header, sizeof n.header);

    uint64_t serial = 0;
    int last = -1; // where the entry stood when last looked up
    auto bind = [&](int position) {
        const AChuvakInfo* e = Users.UserAt(position);
        serial = e ? e->Serial : 0;
        last = position;
    };
    auto at = [&]() { return serial ? (last = Users.PositionOf(serial, last)) : -1; };
    auto entry = [&]() { return Users.UserAt(at()); };

    switch (code) {
    case cmdAnnounce:
        bind(FindOrAdd(f1, source));
        // A peer announces itself when it starts: its numbers start afresh.
        if (AChuvakInfo* e = entry()) e->Received.clear();
        if (OnNewUser) OnNewUser(fields, source);
        MergeTopic(n.u32At5, n.u32At9, f4, f3, f1);
        if (f1 != ownNick_ && f2.size() == 1) SetUserStatus(at(), f2, std::string(), false);
        SendConfirm(headerNumbers);
        break;
    case cmdChatLine:
    case cmdPrivate:
    case cmdMulti:
        bind(FindOrAdd(f1, source));
        if (!Users.IsRepeat(at(), code, number)) {
            if (code == cmdChatLine) {
                if (OnChatLine) OnChatLine(fields, f2, f3);
            } else if (code == cmdPrivate) {
                if (f2 == ownNick_ && ownStatus_ != '5' && OnPrivateMessage)
                    OnPrivateMessage(fields, f3, source);
            } else {
                // Our own multi-address message comes back through the
                // broadcast; it is not shown to ourselves.
                const AChuvakInfo* e = entry();
                const bool self = e && e->Address == OwnAddress && e->Nick == ownNick_;
                if (!self && ownStatus_ != '5' && OnMultiMessage) OnMultiMessage(fields, f2, source);
            }
            Users.NoteReceived(at(), code, number);
        }
        Users.Touch(at());
        if (code != cmdChatLine) SendConfirm(headerNumbers);
        break;
    case cmdConfirm: {
        bind(FindOrAdd(f1, source));
        const uint16_t confirmedCode = n.u16At5;
        if (Users.RemovePending(at(), confirmedCode, n.u16At7)) {
            if (OnConfirm) OnConfirm(*entry(), confirmedCode);
        } else if (source != OwnAddress) {
            AvoidNumbersNear(confirmedCode, n.u16At7, source);
        }
        if (f2.size() == 1) SetUserStatus(at(), f2, f3, false);
        Users.Touch(at());
        break;
    }
    case cmdExit: {
        if (Users.FindUser(f1, source) >= 0) Users.RemoveUser(f1, source);
        if (OnUserExit) OnUserExit(fields, source);
        break;
    }
    case cmdResend:
        if (source == OwnAddress) break;
        bind(FindOrAdd(f1, source));
        ResendRange(source, n.u16At5, n.u16At7, n.u16At9);
        Users.Touch(at());
        break;
    case cmdNickList:
        bind(Users.FindUser(f1, source));
        if (source != OwnAddress) CheckNickList(fields);
        Users.Touch(at());
        break;
    case cmdWhoIs:
        NoteAsked(f2);
        if (f2 == ownNick_) {
            std::vector<std::string_view> reply{f1, ownNick_, std::string_view(&ownStatus_, 1),
                                                StatusDescr};
            // The description gives way when the asker's nick is long, then
            // the asker's nick itself: receivers do not read it.
            if (CutToFit(cmdWhoIsReply, reply, {3, 0}))
                SendDatagram(BroadcastAddress, Compose(cmdWhoIsReply, {}, reply));
        }
        bind(FindOrAdd(f1, source));
        Users.Touch(at());
        break;
    case cmdWhoIsReply:
        bind(FindOrAdd(f2, source));
        Users.Touch(at());
        if (f3.size() == 1) SetUserStatus(at(), f3, f4, true);
        break;
    case cmdNick:
        // The entry under the previous nick is replaced. Without one, the
        // address's entry (or a new one) just takes the new nick: going
        // through the previous nick first would change the table twice
        // for nothing a reader could see.
        if (Users.FindUser(f1, source) >= 0 && Users.RemoveUser(f1, source) && OnNickChange)
            OnNickChange(fields, f2, source);
        bind(FindOrAdd(f2, source));
        Users.Touch(at());
        break;
    case cmdTopic:
        bind(FindOrAdd(f1, source));
        Users.Touch(at());
        MergeTopic(n.u32At5, n.u32At9, f2, f3, f1);
        break;
    case cmdTopicQuery:
        bind(FindOrAdd(f1, source));
        Users.Touch(at());
        AnswerTopicQuery(n.u32At5, n.u32At9, f1, f2);
        break;
    case cmdStatus:
        bind(FindOrAdd(f1, source));
        Users.Touch(at());
        if (f2.size() == 1) SetUserStatus(at(), f2, f3, true);
        break;
    case cmdInfoRequest:
        bind(FindOrAdd(f1, source));
        SendInfo(at());
        Users.Touch(at());
        break;
    case cmdInfo:
        bind(FindOrAdd(f1, source));
        if (AChuvakInfo* e = entry(); e && e->InfoAsked) {
            if (OnUserInfo) OnUserInfo(fields, f2, source);
            if (AChuvakInfo* again = entry()) again->InfoAsked = false;
        }
        Users.Touch(at());
        break;
    case cmdBell:
        bind(FindOrAdd(f1, source));
        if (const AChuvakInfo* e = entry(); e && OnBell) OnBell(*e, n.u16At5);
        Users.Touch(at());
        SendConfirm(headerNumbers);
        break;
    default:
        break;
    }
}

} // namespace kelvo
