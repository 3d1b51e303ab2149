// Reliable delivery: the history of sent datagrams, confirmations, resends
// of awaited datagrams and repair of gaps a peer reports.
#include "net/ukelvo.h"

#include <algorithm>

namespace kelvo {

namespace {
constexpr std::size_t kHistoryRoom = 255;
}

// Once full, the history overwrites its entries in the order 0, 1, ..., 254,
// 0, ...: the oldest goes first.
void TKelvo::KeepSent(const std::string& destination, uint16_t code, uint16_t number,
                      const std::string& datagram) {
    CmdRec rec{code, number, destination, datagram};
    if (sentHistory_.size() < kHistoryRoom) {
        sentHistory_.push_back(std::move(rec));
        historyIndex_ = 0;
        return;
    }
    if (historyIndex_ >= static_cast<int>(kHistoryRoom)) historyIndex_ = 0;
    sentHistory_[historyIndex_] = std::move(rec);
    if (historyIndex_ < static_cast<int>(kHistoryRoom)) ++historyIndex_;
}

bool TKelvo::SendChatLine(const std::string& channel, const std::string& text,
                          const std::string& destination) {
    const std::vector<std::string_view> fields{ownNick_, channel, text};
    if (!Fits(cmdChatLine, fields)) return false;
    const std::string to = destination;
    const std::string datagram = Compose(cmdChatLine, {}, fields);
    KeepSent(to, cmdChatLine, counters_[cmdChatLine], datagram);
    SendDatagram(to, datagram);
    return true;
}

bool TKelvo::SendPrivate(const std::string& nick, const std::string& text,
                         const std::string& address) {
    const std::vector<std::string_view> fields{ownNick_, nick, text};
    if (!Fits(cmdPrivate, fields)) return false;
    const std::string recipient = nick;
    const std::string to = address;
    const std::string datagram = Compose(cmdPrivate, {}, fields);
    const uint16_t number = counters_[cmdPrivate];
    KeepSent(to, cmdPrivate, number, datagram);
    SendDatagram(to, datagram);
    // Nothing is awaited from a recipient the table does not know.
    Users.AddPending(Users.FindUser(recipient, to), cmdPrivate, number);
    return true;
}

bool TKelvo::SendMulti(const std::string& text) {
    const std::vector<std::string_view> fields{ownNick_, text};
    if (!Fits(cmdMulti, fields)) return false;
    const std::string to = BroadcastAddress;
    const std::string datagram = Compose(cmdMulti, {}, fields);
    const uint16_t number = counters_[cmdMulti];
    KeepSent(to, cmdMulti, number, datagram);
    SendDatagram(to, datagram);
    // Everybody but ourselves confirms, also peers that are offline.
    for (int i = 0; i < Users.UserCount(); ++i)
        if (Users.UserAt(i)->Nick != ownNick_) Users.AddPending(i, cmdMulti, number);
    return true;
}

bool TKelvo::SendBell(const AChuvakInfo& recipient, int number) {
    const std::vector<std::string_view> fields{ownNick_};
    if (!Fits(cmdBell, fields)) return false;
    // Copies: the recipient is an entry a send failure handler may remove.
    const std::string nick = recipient.Nick;
    const std::string to = recipient.Address;
    std::string numeric;
    AppendU16(numeric, static_cast<uint16_t>(number & 0xFFFF));
    const std::string datagram = Compose(cmdBell, numeric, fields);
    const uint16_t sent = counters_[cmdBell];
    KeepSent(to, cmdBell, sent, datagram);
    SendDatagram(to, datagram);
    Users.AddPending(Users.FindUser(nick, to), cmdBell, sent);
    return true;
}

// Confirmations go to the broadcast so that every peer refreshes the
// confirmer's status and last-heard time, not only the one confirmed.
void TKelvo::SendConfirm(std::string_view headerBytes) {
    std::vector<std::string_view> fields{ownNick_, std::string_view(&ownStatus_, 1), StatusDescr};
    // A description too long for the datagram is cut at its end.
    CutToFit(cmdConfirm, fields, {2});
    const std::string to = BroadcastAddress;
    const std::string datagram = Compose(cmdConfirm, headerBytes, fields);
    KeepSent(to, cmdConfirm, counters_[cmdConfirm], datagram);
    SendDatagram(to, datagram);
}

// A confirmation that matched nothing of ours tells us a number some other
// peer uses. Near our own counter, the two of us would send datagrams of
// the same numbers, and a confirmation of theirs would pass for one of
// ours: we move our counter out of their way, far enough that they do not
// see us near theirs and move too. Only forward, and by less than the
// window in which receivers recognise repeats, so that our resends are
// still taken as repeats. The skipped numbers look like a gap to a
// receiver; its one resend request finds nothing to send.
void TKelvo::AvoidNumbersNear(uint16_t code, uint16_t number, const std::string& confirmer) {
    constexpr uint16_t kNear = 256;  // how close another peer's number may come
    constexpr uint16_t kSpread = 64; // a random part, so two movers part ways
    if (code != cmdPrivate && code != cmdMulti && code != cmdBell) return;
    uint16_t& counter = counters_[code];
    const uint16_t ahead = static_cast<uint16_t>(number - counter);
    const uint16_t behind = static_cast<uint16_t>(counter - number);
    if (ahead > kNear && behind > kNear) return;
    // A second confirmation of one of our own datagrams: nobody else.
    for (const CmdRec& r : sentHistory_)
        if (r.Code == code && r.Number == number && (r.Address == confirmer || r.Address == BroadcastAddress))
            return;
    const uint16_t from = ahead <= kNear ? number : counter;
    counter = static_cast<uint16_t>(from + kNear + 1 + random_.Below(kSpread));
}

void TKelvo::RequestResend(int position, uint16_t code, uint16_t first, uint16_t last) {
    const AChuvakInfo* e = Users.UserAt(position);
    if (!e) return;
    const std::string to = e->Address;
    std::string numeric;
    AppendU16(numeric, code);
    AppendU16(numeric, first);
    AppendU16(numeric, last);
    SendDatagram(to, Compose(cmdResend, numeric, {ownNick_}));
}

// Only datagrams that went to the asker or to everybody are sent again, and
// only to the asker; they keep their numbers. The asker's address can be
// forged, so one request brings at most a few datagrams (the lowest
// numbers asked for: a gap is rarely longer), and one address gets at most
// a few more within a second.
void TKelvo::ResendRange(const std::string& address, uint16_t code, uint16_t first,
                         uint16_t last) {
    constexpr int kPerRequest = 4;
    constexpr int kPerSecond = 8;
    AChuvakInfo* asker = Users.UserAt(Users.FindUser(std::string(), address));
    if (!asker) return;
    const int64_t now = clock_.MonotonicMillis();
    if (now - asker->ResentSince >= 1000) {
        asker->ResentSince = now;
        asker->ResentCount = 0;
    }
    const int room = std::min(kPerRequest, kPerSecond - asker->ResentCount);
    if (room <= 0) return;
    std::vector<const CmdRec*> matching;
    for (const CmdRec& r : sentHistory_)
        if (r.Code == code && first <= r.Number && r.Number <= last &&
            (r.Address == address || r.Address == BroadcastAddress))
            matching.push_back(&r);
    std::sort(matching.begin(), matching.end(),
              [](const CmdRec* a, const CmdRec* b) { return a->Number < b->Number; });
    if (matching.size() > static_cast<std::size_t>(room)) matching.resize(static_cast<std::size_t>(room));
    asker->ResentCount += static_cast<int>(matching.size());
    std::vector<std::string> again; // copies: sending may add to the history
    for (const CmdRec* r : matching) again.push_back(r->Data);
    const std::string to = address;
    for (const std::string& data : again) SendDatagram(to, data);
}

// Each awaited item is sent again by unicast, at most five times, while its
// datagram is still in the history; an item whose datagram has left the
// history is dropped without a word.
void TKelvo::ResendTick() {
    StopTimer(resendTimer_);
    struct Resend {
        std::string address;
        std::string data;
    };
    std::vector<Resend> resends;
    for (const auto& e : Users.Entries()) {
        auto& pending = e->Pending;
        for (auto it = pending.begin(); it != pending.end();) {
            bool found = false;
            for (const CmdRec& r : sentHistory_) {
                if (r.Code != it->Code || r.Number != it->Number) continue;
                found = true;
                if ((r.Address == e->Address || r.Address == BroadcastAddress) && it->Retries > 0) {
                    resends.push_back({e->Address, r.Data});
                    --it->Retries;
                }
            }
            it = found ? it + 1 : pending.erase(it);
        }
    }
    // Sent after the walk: a send failure handler may change the table.
    for (const Resend& r : resends) SendDatagram(r.address, r.data);
    if (!resends.empty()) StartTimer(resendTimer_);
}

} // namespace kelvo
