// Presence: announce, goodbye, nick and status changes, the keep-alive of
// the announce timer, nick lists and the info exchange.
#include "net/ProtocolEngine.h"

#include <algorithm>
#include <unordered_set>

namespace kelvo {

// A nick longer than any datagram could carry with the rest is kept up to
// the length that fits, so that what we call ourselves is what peers see.
// When the previous and the new nick do not fit together, the previous one
// goes as empty: receivers then replace whatever entry our address has.
void ProtocolEngine::SetNick(const std::string& nick) {
    const std::string newNick = nick.substr(0, CutLength(nick, MaxOwnNickSize));
    std::vector<std::string_view> fields{ownNick_, newNick};
    if (!Fits(cmdNick, fields)) fields[0] = {};
    Transmit(cmdNick, broadcastAddress_, {}, fields);
    ownNick_ = newNick;
}

void ProtocolEngine::SetStatus(PeerStatus status) {
    ownStatus_ = status;
    const char code = StatusCode(status);
    std::vector<std::string_view> fields{ownNick_, std::string_view(&code, 1), statusText_};
    if (CutToFit(cmdStatus, fields, {2})) Transmit(cmdStatus, broadcastAddress_, {}, fields);
}

// The announce carries the first channel's topic and every channel name.
// When it would not fit into one datagram, channel names are left out from
// the end, then the topic text is cut at its end (a character reference
// goes whole); an announce that does not fit even with no channel name and
// no topic text is not sent.
void ProtocolEngine::Announce(Instant now) {
    now_ = now;
    const ChannelTopic* first = topics_.empty() ? nullptr : &topics_.front();
    std::string numeric;
    AppendU32(numeric, first ? first->Time : 0);
    AppendU32(numeric, NowSeconds());

    const char status = StatusCode(ownStatus_);
    std::vector<std::string_view> fields{ownNick_, std::string_view(&status, 1),
                                         first ? std::string_view(first->Text) : ""};
    const std::size_t fixed = FieldOffset(cmdAnnounce) + EncodedFieldsSize(fields) - fields[2].size();
    if (fixed > MaxSendSize) return;
    std::size_t room = MaxSendSize - fixed;
    // The first channel name goes with its topic text, so both compete for
    // room; the other names only take what is left.
    if (first && first->Channel.size() + 1 <= room) {
        room -= first->Channel.size() + 1;
        fields[2] = fields[2].substr(0, CutLength(fields[2], room));
        room -= fields[2].size();
        fields.push_back(first->Channel);
        for (std::size_t i = 1; i < topics_.size(); ++i) {
            const std::string& name = topics_[i].Channel;
            if (name.size() + 1 > room) break;
            room -= name.size() + 1;
            fields.push_back(name);
        }
    } else {
        fields[2] = fields[2].substr(0, CutLength(fields[2], room));
    }
    Transmit(cmdAnnounce, broadcastAddress_, numeric, fields);
    // A few seconds later, when the confirmations are in, the nick list.
    const int64_t due = now_.MonotonicMs + kStartListMinMs + static_cast<int64_t>(random_.Below(kStartListSpreadMs + 1));
    startListDue_ = due;
}

// The nick list a few seconds after the announce repairs what the start-up
// lost. Who missed our start (and the confirmations we gave) hears a list
// from an address it does not know and asks about us; who knows a peer
// that our list lacks asks about that peer, whose answer we hear.
void ProtocolEngine::SendStartList(Instant now) {
    now_ = now;
    startListDue_.reset();
    SendNickList();
    Settle();
}

void ProtocolEngine::SendExit() {
    try {
        StopTimer(resendTimer_);
        Transmit(cmdExit, broadcastAddress_, {}, {ownNick_});
    } catch (...) {
        // The goodbye is best effort: the program is closing either way.
    }
}

namespace {
constexpr int64_t kAskedLatelyMs = 5000;
} // namespace

bool ProtocolEngine::AskedLately(std::string_view nick, bool again) const {
    const int64_t now = now_.MonotonicMs;
    const int64_t lately = again ? kRetryMs + kRetrySpreadMs : kAskedLatelyMs;
    for (const Asked& a : asked_)
        if (now - a.at < lately && a.nick == nick && !(again && a.byUs)) return true;
    return false;
}

void ProtocolEngine::NoteAsked(const std::string& nick, bool byUs) {
    asked_[askedNext_] = Asked{nick, now_.MonotonicMs, byUs};
    askedNext_ = (askedNext_ + 1) % asked_.size();
}

bool ProtocolEngine::SendWhoIs(const std::string& nick, bool again) {
    if (AskedLately(nick, again)) return false;
    NoteAsked(nick, true);
    const std::string about = nick;
    std::vector<std::string_view> fields{ownNick_, about};
    if (!CutToFit(cmdWhoIs, fields, {1})) return false;
    Transmit(cmdWhoIs, broadcastAddress_, {}, fields);
    return true;
}

bool ProtocolEngine::AskWithinBudget(const std::string& nick) {
    if (questionsLeft_ <= 0 || !SendWhoIs(nick)) return false;
    --questionsLeft_;
    return true;
}

// Silence is whole seconds since the peer was last heard. With T = Jitter +
// 30: from T on a peer may be asked about (one chance in UserCount per
// tick), above 3T it is asked at every tick, above 4T it is reported lost
// and dropped. Our own entry is never questioned.
//
// Anyone can fill the table with entries that then fall silent together,
// and every question is a broadcast: a tick asks at most
// kQuestionsPerTick questions (the budget that also pays for questions
// about unknown senders until the next tick). Peers that did more than turn
// up are asked about first, and among equals the one nearest to being
// dropped; the others wait for a later tick (or are dropped unasked).
void ProtocolEngine::AnnounceTick(Instant now) {
    now_ = now;
    StopTimer(announceTimer_);
    questionsLeft_ = kQuestionsPerTick;
    const int64_t t = jitter_ + 30;
    struct Question {
        const PeerEntry* entry;
        int64_t silence;
    };
    std::vector<Question> questions;
    std::vector<uint64_t> lost;
    for (int position = 0; position < peers_.UserCount(); ++position) {
        const PeerEntry& e = *peers_.UserAt(position);
        if (e.Nick == ownNick_ && e.Address == ownAddress_) continue;
        const int64_t silence = PeerTable::SecondsSilent(e, now_.MonotonicMs);
        if (silence >= t && silence < 4 * t) {
            const bool drawn = random_.Below(static_cast<uint32_t>(peers_.UserCount())) == 1;
            if (drawn || silence > 3 * t) questions.push_back({&e, silence});
        }
        if (silence > 4 * t) {
            Emit(PeerLost{InfoOf(e, now_.MonotonicMs)});
            lost.push_back(e.Serial);
        }
    }
    std::stable_sort(questions.begin(), questions.end(), [](const Question& a, const Question& b) {
        const bool aDidMore = a.entry->Standing != PeerStanding::Heard;
        const bool bDidMore = b.entry->Standing != PeerStanding::Heard;
        if (aDidMore != bDidMore) return aDidMore;
        return a.silence > b.silence;
    });
    for (const Question& q : questions) {
        if (questionsLeft_ <= 0) break;
        AskWithinBudget(q.entry->Nick);
    }
    if (idleTicks_ > 2)
        SendNickList();
    else
        ++idleTicks_;
    for (uint64_t serial : lost) peers_.DeleteUser(peers_.PositionOf(serial));
    StartTimer(announceTimer_);
    Settle();
}

// As many nicks as fit into one datagram, in table order.
void ProtocolEngine::SendNickList() {
    std::vector<std::string> nicks;
    std::size_t size = FieldOffset(cmdNickList) + ownNick_.size() + 1;
    for (const auto& e : peers_.Entries()) {
        if (e->Nick == ownNick_) continue;
        if (size + e->Nick.size() + 1 > MaxSendSize) continue;
        size += e->Nick.size() + 1;
        nicks.push_back(e->Nick);
    }
    std::vector<std::string_view> fields{ownNick_};
    fields.insert(fields.end(), nicks.begin(), nicks.end());
    Transmit(cmdNickList, broadcastAddress_, {}, fields);
}

namespace {
// The same for every peer that hears the same list: FNV-1a over the name,
// seeded with the list's number.
uint32_t PickOrder(std::string_view name, uint16_t listNumber) {
    uint32_t h = 2166136261u ^ listNumber;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}
} // namespace

// Names in the list that we do not know: ask about them. A list not longer
// than our table: also ask about our entries it lacks (our own included; we
// answer that ourselves), but only about those that would have fitted into
// the list: a list as long as one datagram takes is cut, and a nick left
// out for room is no sign that its peer is gone.
// Anyone can send a nick list, and every peer hears it: each name counts
// once, a name somebody asked about lately is not asked again, and only a
// few names of a list, and of all lists within a second, are asked about.
// Every peer that hears the list picks the same few (by an order drawn from
// the names and the list's number, so that the next list picks others) and
// waits a random while before it asks: the first question goes to everybody,
// and the others, having heard it, ask nothing. Lists keep coming, so the
// rest is asked about later.
void ProtocolEngine::CheckNickList(const Fields& fields, uint16_t listNumber, std::size_t listSize) {
    constexpr int kPerList = 3;
    constexpr int kPerSecond = 3;
    std::vector<std::string> ask;
    std::unordered_set<std::string_view> taken;
    auto consider = [&](const std::string& nick) {
        if (taken.insert(nick).second && !AskedLately(nick)) ask.push_back(nick);
    };
    // A nick is known at whatever address it is (also when the broadcast
    // address is a subnet's, whose text matches no entry's address).
    std::unordered_set<std::string_view> listed;
    int covered = 0; // our entries whose nick the list carries
    for (const std::string& name : fields) {
        if (name.empty() || !listed.insert(name).second) continue;
        const int count = peers_.NickCount(name);
        covered += count;
        if (count == 0 && name != ownNick_) consider(name);
    }
    if (fields.size() <= static_cast<std::size_t>(peers_.UserCount()) && covered < peers_.UserCount()) {
        for (const auto& e : peers_.Entries())
            if (listed.count(e->Nick) == 0 && listSize + e->Nick.size() + 1 <= MaxSendSize) consider(e->Nick);
    }
    const int64_t now = now_.MonotonicMs;
    if (now - nickListQuestionsSince_ >= 1000) {
        nickListQuestionsSince_ = now;
        nickListQuestions_ = 0;
    }
    const std::size_t room = static_cast<std::size_t>(std::max(0, std::min(kPerList, kPerSecond - nickListQuestions_)));
    if (ask.size() > room) {
        std::partial_sort(ask.begin(), ask.begin() + static_cast<std::ptrdiff_t>(room), ask.end(),
                          [&](const std::string& a, const std::string& b) {
                              return PickOrder(a, listNumber) < PickOrder(b, listNumber);
                          });
        ask.resize(room);
    }
    nickListQuestions_ += static_cast<int>(ask.size());
    // A question about a name we do not know is asked again when no answer
    // came: the question or its answer may have been lost.
    for (const std::string& nick : ask) AskLater(nick, false, peers_.NickCount(nick) == 0 ? kQuestionRetries : 0);
}

void ProtocolEngine::AskLater(const std::string& nick, bool fromBudget, int retries) {
    if (delayedQuestions_.size() >= kDelayedQuestionsKept) return;
    for (const DelayedQuestion& q : delayedQuestions_)
        if (q.nick == nick) return;
    const int64_t due = now_.MonotonicMs + static_cast<int64_t>(random_.Below(kQuestionDelayMs + 1));
    delayedQuestions_.push_back(DelayedQuestion{nick, due, fromBudget, retries, false});
}

std::optional<int64_t> ProtocolEngine::QuestionDeadline() const {
    std::optional<int64_t> first;
    for (const DelayedQuestion& q : delayedQuestions_)
        if (!first || q.due < *first) first = q.due;
    return first;
}

// Each question whose time has come goes out, unless somebody asked it
// meanwhile. A question asked again goes out while its name is still
// unknown, unless somebody else asked it within the last second (our own
// unanswered question does not count); it is asked again once more after
// that, while retries are left.
void ProtocolEngine::AskDelayedQuestions(Instant now) {
    now_ = now;
    std::vector<DelayedQuestion> due;
    std::erase_if(delayedQuestions_, [&](DelayedQuestion& q) {
        if (q.due > now_.MonotonicMs) return false;
        due.push_back(std::move(q));
        return true;
    });
    for (const DelayedQuestion& q : due) {
        const bool unknown = peers_.NickCount(q.nick) == 0;
        if (q.again && !unknown) continue;
        if (q.fromBudget)
            AskWithinBudget(q.nick);
        else
            SendWhoIs(q.nick, q.again);
        if (unknown && q.retries > 0 && delayedQuestions_.size() < kDelayedQuestionsKept) {
            const int64_t at = now_.MonotonicMs + kRetryMs + static_cast<int64_t>(random_.Below(kRetrySpreadMs + 1));
            delayedQuestions_.push_back(DelayedQuestion{q.nick, at, q.fromBudget, q.retries - 1, true});
        }
    }
    Settle();
}

void ProtocolEngine::SetUserStatus(int position, const std::string& status, const std::string& text,
                                   bool raiseEvent) {
    PeerEntry* e = peers_.UserAt(position);
    const std::optional<PeerStatus> code = status.size() == 1 ? StatusFromCode(status[0]) : std::nullopt;
    if (!e || !code) return;
    const PeerStatus previous = e->Status;
    e->Status = *code;
    e->StatusText = text;
    if (raiseEvent) Emit(PeerStatusChanged{InfoOf(*e, now_.MonotonicMs), previous});
}

bool ProtocolEngine::RequestInfo(const std::string& nick, const std::string& address) {
    PeerEntry* e = peers_.UserAt(peers_.FindUser(nick, address));
    if (!e) return false;
    e->InfoAsked = true;
    const std::string to = e->Address;
    Transmit(cmdInfoRequest, to, {}, {ownNick_});
    return true;
}

// The info text is cut at its end when it would not fit. A request is
// small and the answer up to 2 KB, and the asker's address can be forged:
// one answer per address a second, and a few in all.
void ProtocolEngine::SendInfo(int position) {
    const PeerEntry* e = peers_.UserAt(position);
    if (!e) return;
    const std::string to = e->Address;
    if (infoAnsweredTo_.Take(to, 1, now_.MonotonicMs) == 0) return;
    const std::string info = versionText_ + "\r\n" + aboutText_;
    std::vector<std::string_view> fields{ownNick_, info};
    if (CutToFit(cmdInfo, fields, {1})) Transmit(cmdInfo, to, {}, fields);
}

} // namespace kelvo
