// Reliable delivery: the history of sent datagrams, confirmations, resends
// of awaited datagrams and repair of gaps a peer reports.
#include "net/ProtocolEngine.h"

#include <algorithm>
#include <utility>

namespace kelvo {

namespace {
constexpr std::size_t kHistoryRoom = 255;
}

// Once full, the history overwrites its entries in the order 0, 1, ..., 254,
// 0, ...: the oldest goes first.
void ProtocolEngine::KeepSent(const std::string& destination, uint16_t code, uint16_t number,
                      const std::string& datagram) {
    SentDatagram rec{code, number, destination, datagram};
    if (sentHistory_.size() < kHistoryRoom) {
        sentHistory_.push_back(std::move(rec));
        historyIndex_ = 0;
        return;
    }
    if (historyIndex_ >= static_cast<int>(kHistoryRoom)) historyIndex_ = 0;
    sentHistory_[historyIndex_] = std::move(rec);
    if (historyIndex_ < static_cast<int>(kHistoryRoom)) ++historyIndex_;
}

bool ProtocolEngine::SendChatLine(const std::string& channel, const std::string& text,
                                  const std::string& destination) {
    const std::vector<std::string_view> fields{ownNick_, channel, text};
    if (!Fits(cmdChatLine, fields)) return false;
    Transmit(cmdChatLine, destination, {}, fields);
    return true;
}

MessageId ProtocolEngine::SendPrivate(const std::string& nick, const std::string& text, const std::string& address) {
    const std::vector<std::string_view> fields{ownNick_, nick, text};
    if (!Fits(cmdPrivate, fields)) return 0;
    const MessageId message = ++lastMessageId_;
    const uint16_t number = Transmit(cmdPrivate, address, {}, fields);
    const int position = peers_.FindUser(nick, address);
    if (position >= 0) {
        peers_.AddPending(position, cmdPrivate, number, message);
    } else {
        // Nothing is awaited from a recipient the table does not know: no
        // confirmation will say it arrived.
        Emit(DeliveryFailed{PeerInfo{.Nick = nick, .Address = address}, cmdPrivate, message});
    }
    return message;
}

MessageId ProtocolEngine::SendMulti(const std::string& text) {
    const std::vector<std::string_view> fields{ownNick_, text};
    if (!Fits(cmdMulti, fields)) return 0;
    const MessageId message = ++lastMessageId_;
    const uint16_t number = Transmit(cmdMulti, broadcastAddress_, {}, fields);
    // Everybody but ourselves confirms, also peers that are offline.
    for (int i = 0; i < peers_.UserCount(); ++i)
        if (peers_.UserAt(i)->Nick != ownNick_) peers_.AddPending(i, cmdMulti, number, message);
    return message;
}

MessageId ProtocolEngine::SendBell(const std::string& nick, const std::string& address, int number) {
    const int position = peers_.FindUser(nick, address);
    const PeerEntry* recipient = peers_.UserAt(position);
    if (!recipient) return 0;
    const std::vector<std::string_view> fields{ownNick_};
    if (!Fits(cmdBell, fields)) return 0;
    std::string numeric;
    AppendU16(numeric, static_cast<uint16_t>(number & 0xFFFF));
    const std::string to = recipient->Address;
    const MessageId message = ++lastMessageId_;
    const uint16_t sent = Transmit(cmdBell, to, numeric, fields);
    peers_.AddPending(position, cmdBell, sent, message);
    return message;
}

std::vector<PeerInfo> ProtocolEngine::AwaitingConfirmation(MessageId message) const {
    std::vector<PeerInfo> awaiting;
    if (message == 0) return awaiting;
    for (const auto& e : peers_.Entries())
        for (const PendingItem& item : e->Pending)
            if (item.Message == message) {
                awaiting.push_back(InfoOf(*e, now_.MonotonicMs));
                break;
            }
    return awaiting;
}

void ProtocolEngine::GiveUp(const PeerInfo& peer, PendingItem& item) {
    if (item.GivenUp || item.Message == 0) return;
    item.GivenUp = true;
    Emit(DeliveryFailed{peer, item.Code, item.Message});
}

// Confirmations go to the broadcast so that every peer refreshes the
// confirmer's status and last-heard time, not only the one confirmed.
void ProtocolEngine::SendConfirm(std::string_view headerNumbers) {
    const char status = StatusCode(ownStatus_);
    std::vector<std::string_view> fields{ownNick_, std::string_view(&status, 1), statusText_};
    // A status text too long for the datagram is cut at its end.
    CutToFit(cmdConfirm, fields, {2});
    Transmit(cmdConfirm, broadcastAddress_, headerNumbers, fields);
}

// Nobody awaits the confirmation of an announce: it tells every peer (the
// announcer among them) that we are here, with our status; a newcomer
// learns the running peers from these confirmations, whichever announce
// they name. When many peers start together, each announce confirmed by
// each peer at once would make N * N broadcasts. So an announce that comes
// alone is confirmed at once, as always; one that comes within a second of
// the last we confirmed waits a random while (well inside a second), and
// the announces heard meanwhile share that one confirmation. Everybody who
// announced before it goes out hears it. Our own announce, which comes back
// through the broadcast, is confirmed at once, or shares a waiting one.
void ProtocolEngine::ConfirmAnnounce(const ReceivedDatagram& d) {
    if (announceConfirm_) return;
    const int64_t now = now_.MonotonicMs;
    const bool own = d.From == ownAddress_;
    if (own || now - lastAnnounceConfirmAt_ >= kAnnounceAloneMs) {
        if (!own) lastAnnounceConfirmAt_ = now;
        SendConfirm(d.HeaderNumbers);
        return;
    }
    const int64_t due = now + static_cast<int64_t>(random_.Below(kAnnounceConfirmSpreadMs + 1));
    announceConfirm_ = DelayedConfirm{std::string(d.HeaderNumbers), due};
}

void ProtocolEngine::ConfirmWaitingAnnounces(Instant now) {
    now_ = now;
    if (!announceConfirm_) return;
    const std::string numbers = std::exchange(announceConfirm_, {})->numbers;
    lastAnnounceConfirmAt_ = now_.MonotonicMs;
    SendConfirm(numbers);
    Settle();
}

// A confirmation that matched nothing of ours tells us a number some other
// peer uses. Near our own counter, the two of us would send datagrams of
// the same numbers, and a confirmation of theirs would pass for one of
// ours: we move our counter out of their way, far enough that they do not
// see us near theirs and move too. Only forward, and never so far that a
// receiver would take our next datagram, or one we may still send again,
// for an old one: the counter stays within kAvoidReach of the oldest
// datagram of the code that we still keep (or, with none kept, of the last
// we sent), well inside the window in which receivers recognise repeats.
// So a sweep of forged confirmations moves it a little, once. The skipped
// numbers look like a gap to a receiver; its one resend request finds
// nothing to send.
void ProtocolEngine::AvoidNumbersNear(uint16_t code, uint16_t number, const std::string& confirmer) {
    constexpr uint16_t kNear = 256;  // how close another peer's number may come
    constexpr uint16_t kSpread = 64; // a random part, so two movers part ways
    constexpr uint16_t kAvoidReach = 768;
    static_assert(kAvoidReach > kNear + kSpread && kAvoidReach < kRecentNumbers);
    if (code != cmdPrivate && code != cmdMulti && code != cmdBell) return;
    uint16_t& counter = counters_[code];
    const uint16_t ahead = static_cast<uint16_t>(number - counter);
    const uint16_t behind = static_cast<uint16_t>(counter - number);
    if (ahead > kNear && behind > kNear) return;
    // The oldest number of the code we keep: how far behind the counter it
    // lies bounds how far the counter may move.
    const auto last = lastAwaitedSent_.find(code);
    uint16_t span = last == lastAwaitedSent_.end() ? 0 : static_cast<uint16_t>(counter - last->second);
    for (const SentDatagram& r : sentHistory_) {
        if (r.Code != code) continue;
        // A second confirmation of one of our own datagrams: nobody else.
        if (r.Number == number && (r.Address == confirmer || r.Address == broadcastAddress_)) return;
        span = std::max(span, static_cast<uint16_t>(counter - r.Number));
    }
    if (span >= kAvoidReach) return;
    const uint16_t from = ahead <= kNear ? number : counter;
    const uint16_t wanted = static_cast<uint16_t>(from + kNear + 1 + random_.Below(kSpread) - counter);
    const uint16_t room = static_cast<uint16_t>(kAvoidReach - span);
    counter = static_cast<uint16_t>(counter + std::min(wanted, room));
}

// A gap in a peer's numbers asks the peer for the missing datagrams.
void ProtocolEngine::RequestResend(int position, const NumberGap& gap) {
    const PeerEntry* e = peers_.UserAt(position);
    if (!e) return;
    const std::string to = e->Address;
    std::string numeric;
    AppendU16(numeric, gap.Code);
    AppendU16(numeric, gap.First);
    AppendU16(numeric, gap.Last);
    Transmit(cmdResend, to, numeric, {ownNick_});
}

// Only datagrams that went to the asker or to everybody are sent again, and
// only to the asker; they keep their numbers. The asker's address can be
// forged, so one request brings at most a few datagrams (the lowest
// numbers asked for: a gap is rarely longer), and one address gets at most
// a few more within a second, also when its entry left the table between
// the requests.
void ProtocolEngine::ResendRange(const std::string& address, uint16_t code, uint16_t first,
                         uint16_t last) {
    constexpr int kPerRequest = 4;
    if (!peers_.UserAt(peers_.FindUser(std::string(), address))) return;
    std::vector<const SentDatagram*> matching;
    for (const SentDatagram& r : sentHistory_)
        if (r.Code == code && first <= r.Number && r.Number <= last &&
            (r.Address == address || r.Address == broadcastAddress_))
            matching.push_back(&r);
    std::sort(matching.begin(), matching.end(),
              [](const SentDatagram* a, const SentDatagram* b) { return a->Number < b->Number; });
    const int wanted = std::min(kPerRequest, static_cast<int>(matching.size()));
    matching.resize(static_cast<std::size_t>(resentTo_.Take(address, wanted, now_.MonotonicMs)));
    for (const SentDatagram* r : matching) SendDatagram(address, r->Data);
}

// Each awaited item is sent again by unicast, at most five times, while its
// datagram is still in the history; an item whose datagram has left the
// history is dropped. An item that is not sent again at a tick (its resends
// are used up, or its datagram went elsewhere or left the history) will
// not be confirmed but by luck: its message is reported failed, once. The
// item stays while its datagram is kept, so a confirmation that still
// comes late is taken as ever.
void ProtocolEngine::ResendTick(Instant now) {
    now_ = now;
    StopTimer(resendTimer_);
    struct Resend {
        std::string address;
        std::string data;
    };
    std::vector<Resend> resends;
    for (const auto& e : peers_.Entries()) {
        auto& pending = e->Pending;
        for (auto it = pending.begin(); it != pending.end();) {
            bool found = false;
            bool sent = false;
            for (const SentDatagram& r : sentHistory_) {
                if (r.Code != it->Code || r.Number != it->Number) continue;
                found = true;
                if ((r.Address == e->Address || r.Address == broadcastAddress_) && it->Retries > 0) {
                    resends.push_back({e->Address, r.Data});
                    --it->Retries;
                    sent = true;
                }
            }
            if (!sent) GiveUp(InfoOf(*e, now_.MonotonicMs), *it);
            it = found ? it + 1 : pending.erase(it);
        }
    }
    for (const Resend& r : resends) SendDatagram(r.address, r.data);
    if (!resends.empty()) StartTimer(resendTimer_);
    Settle();
}

} // namespace kelvo
