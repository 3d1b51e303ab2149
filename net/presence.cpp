// Presence: announce, goodbye, nick and status changes, the keep-alive of
// the announce timer, nick lists and the info exchange.
#include "net/ukelvo.h"

#include <algorithm>
#include <unordered_set>

namespace kelvo {

// A nick longer than any datagram could carry with the rest is kept up to
// the length that fits, so that what we call ourselves is what peers see.
// When the previous and the new nick do not fit together, the previous one
// goes as empty: receivers then replace whatever entry our address has.
void TKelvo::SetNick(const std::string& nick) {
    const std::string newNick = nick.substr(0, MaxOwnNickSize);
    std::vector<std::string_view> fields{ownNick_, newNick};
    if (!Fits(cmdNick, fields)) fields[0] = {};
    SendDatagram(BroadcastAddress, Compose(cmdNick, {}, fields));
    ownNick_ = newNick;
}

void TKelvo::SetStatus(char status) {
    ownStatus_ = status;
    std::vector<std::string_view> fields{ownNick_, std::string_view(&ownStatus_, 1), StatusDescr};
    if (CutToFit(cmdStatus, fields, {2})) SendDatagram(BroadcastAddress, Compose(cmdStatus, {}, fields));
}

// The announce carries the first channel's topic and every channel name.
// When it would not fit into one datagram, channel names are left out from
// the end, then the topic text is cut at its end; an announce that does not
// fit even with no channel name and no topic text is not sent.
void TKelvo::Announce() {
    const TChanel* first = TopicAt(0);
    std::string numeric;
    AppendU32(numeric, first ? first->TopicTime : 0);
    AppendU32(numeric, NowSeconds());

    std::vector<std::string_view> fields{ownNick_, std::string_view(&ownStatus_, 1),
                                         first ? std::string_view(first->TopicText) : ""};
    const std::size_t fixed = FieldOffset(cmdAnnounce) + EncodedFieldsSize(fields) - fields[2].size();
    if (fixed > MaxSendSize) return;
    std::size_t room = MaxSendSize - fixed;
    // The first channel name goes with its topic text, so both compete for
    // room; the other names only take what is left.
    if (first && first->ChanelName.size() + 1 <= room) {
        room -= first->ChanelName.size() + 1;
        fields[2] = fields[2].substr(0, std::min(fields[2].size(), room));
        room -= fields[2].size();
        fields.push_back(first->ChanelName);
        for (std::size_t i = 1; i < topicList_.size(); ++i) {
            const std::string& name = topicList_[i].ChanelName;
            if (name.size() + 1 > room) break;
            room -= name.size() + 1;
            fields.push_back(name);
        }
    } else {
        fields[2] = fields[2].substr(0, std::min(fields[2].size(), room));
    }
    SendDatagram(BroadcastAddress, Compose(cmdAnnounce, numeric, fields));
}

void TKelvo::SendExit() {
    try {
        StopTimer(resendTimer_);
        SendDatagram(BroadcastAddress, Compose(cmdExit, {}, {ownNick_}));
    } catch (...) {
        // The goodbye is best effort: the program is closing either way.
    }
}

namespace {
constexpr int64_t kAskedLatelyMs = 5000;
} // namespace

bool TKelvo::AskedLately(std::string_view nick) const {
    const int64_t now = clock_.MonotonicMillis();
    for (const Asked& a : asked_)
        if (now - a.at < kAskedLatelyMs && a.nick == nick) return true;
    return false;
}

void TKelvo::NoteAsked(const std::string& nick) {
    asked_[askedNext_] = Asked{nick, clock_.MonotonicMillis()};
    askedNext_ = (askedNext_ + 1) % asked_.size();
}

void TKelvo::SendWhoIs(const std::string& nick) {
    if (AskedLately(nick)) return;
    NoteAsked(nick);
    const std::string about = nick;
    std::vector<std::string_view> fields{ownNick_, about};
    if (CutToFit(cmdWhoIs, fields, {1})) SendDatagram(BroadcastAddress, Compose(cmdWhoIs, {}, fields));
}

// Silence is whole seconds since the peer was last heard. With T = Jitter +
// 30: from T on a peer may be asked about (one chance in UserCount per
// tick), above 3T it is asked at every tick, above 4T it is reported lost
// and dropped. Our own entry is never questioned.
void TKelvo::AnnounceTick() {
    StopTimer(announceTimer_);
    const int64_t t = jitter_ + 30;
    std::vector<uint64_t> serials;
    for (const auto& e : Users.Entries()) serials.push_back(e->Serial);

    std::vector<uint64_t> lost;
    for (uint64_t serial : serials) {
        const AChuvakInfo* e = Users.UserAt(Users.PositionOf(serial));
        if (!e || (e->Nick == ownNick_ && e->Address == OwnAddress)) continue;
        const int64_t silence = Users.SecondsSilent(*e);
        if (silence >= t && silence < 4 * t) {
            const bool drawn = random_.Below(static_cast<uint32_t>(Users.UserCount())) == 1;
            if (drawn || silence > 3 * t) SendWhoIs(e->Nick);
        }
        e = Users.UserAt(Users.PositionOf(serial));
        if (e && silence > 4 * t) {
            const std::string nick = e->Nick;
            if (OnUserLost) OnUserLost(nick, *e);
            lost.push_back(serial);
        }
    }
    if (idleTicks_ > 2)
        SendNickList();
    else
        ++idleTicks_;
    // Exactly the reported entries go, wherever they stand by now.
    for (uint64_t serial : lost) Users.DeleteUser(Users.PositionOf(serial));
    StartTimer(announceTimer_);
}

// As many nicks as fit into one datagram, in table order.
void TKelvo::SendNickList() {
    std::vector<std::string> nicks;
    std::size_t size = FieldOffset(cmdNickList) + ownNick_.size() + 1;
    for (const auto& e : Users.Entries()) {
        if (e->Nick == ownNick_) continue;
        if (size + e->Nick.size() + 1 > MaxSendSize) continue;
        size += e->Nick.size() + 1;
        nicks.push_back(e->Nick);
    }
    std::vector<std::string_view> fields{ownNick_};
    fields.insert(fields.end(), nicks.begin(), nicks.end());
    SendDatagram(BroadcastAddress, Compose(cmdNickList, {}, fields));
}

// A longer list than ours: ask about the names we lack. Otherwise: ask about
// our entries the list lacks (our own included; we answer that ourselves).
// Anyone can send a nick list, and every peer hears it: each name counts
// once, a name somebody asked about lately is not asked again, and only a
// few names of a list, and of all lists within a second, are asked about,
// picked at random so that peers hearing the same list ask about different
// names. Lists keep coming, so the rest is asked about later.
void TKelvo::CheckNickList(const TMStigs& fields) {
    constexpr int kPerList = 3;
    constexpr int kPerSecond = 3;
    std::vector<std::string> ask;
    std::unordered_set<std::string_view> taken;
    auto consider = [&](const std::string& nick) {
        if (taken.insert(nick).second && !AskedLately(nick)) ask.push_back(nick);
    };
    if (fields.size() > static_cast<std::size_t>(Users.UserCount())) {
        // With the broadcast or "any" address a nick is known at any address.
        const bool anyAddress = BroadcastAddress == "255.255.255.255" || BroadcastAddress == "0.0.0.0";
        std::unordered_set<std::string_view> known;
        if (anyAddress)
            for (const auto& e : Users.Entries()) known.insert(e->Nick);
        for (const std::string& name : fields) {
            if (name.empty() || name == ownNick_) continue;
            if (anyAddress ? known.count(name) == 0 : Users.FindUser(name, BroadcastAddress) < 0) consider(name);
        }
    } else {
        std::unordered_set<std::string_view> listed;
        for (const std::string& name : fields)
            if (!name.empty()) listed.insert(name);
        for (const auto& e : Users.Entries())
            if (listed.count(e->Nick) == 0) consider(e->Nick);
    }
    const int64_t now = clock_.MonotonicMillis();
    if (now - nickListQuestionsSince_ >= 1000) {
        nickListQuestionsSince_ = now;
        nickListQuestions_ = 0;
    }
    const std::size_t room = static_cast<std::size_t>(std::max(0, std::min(kPerList, kPerSecond - nickListQuestions_)));
    if (ask.size() > room) {
        for (std::size_t i = 0; i < room; ++i)
            std::swap(ask[i], ask[i + random_.Below(static_cast<uint32_t>(ask.size() - i))]);
        ask.resize(room);
    }
    nickListQuestions_ += static_cast<int>(ask.size());
    for (const std::string& nick : ask) SendWhoIs(nick);
}

void TKelvo::SetUserStatus(int position, const std::string& status,
                           const std::string& description, bool raiseEvent) {
    AChuvakInfo* e = Users.UserAt(position);
    if (!e || status.size() != 1 || status[0] < '1' || status[0] > '5') return;
    const char previous = e->Status;
    e->Status = status[0];
    e->StatusDescr = description;
    if (raiseEvent && OnUserStatus) OnUserStatus(*e, previous);
}

void TKelvo::RequestInfo(int position) {
    AChuvakInfo* e = Users.UserAt(position);
    if (!e) return;
    e->InfoAsked = true;
    const std::string to = e->Address;
    SendDatagram(to, Compose(cmdInfoRequest, {}, {ownNick_}));
}

// The info text is cut at its end when it would not fit.
void TKelvo::SendInfo(int position) {
    const AChuvakInfo* e = Users.UserAt(position);
    if (!e) return;
    const std::string to = e->Address;
    const std::string info = VersionText + "\r\n" + AboutText;
    std::vector<std::string_view> fields{ownNick_, info};
    if (CutToFit(cmdInfo, fields, {1})) SendDatagram(to, Compose(cmdInfo, {}, fields));
}

} // namespace kelvo
