#include "net/PeerTable.h"

#include <algorithm>

namespace kelvo {

namespace {
// The broadcast and "any" addresses stand for every address. Compared as
// views, so that texts of other lengths (every peer's) differ at once.
bool IsEveryAddress(std::string_view address) {
    return address == std::string_view("255.255.255.255") || address == std::string_view("0.0.0.0");
}
} // namespace

// The first entry in table order that matches: nick and address equal; or
// nick equal at the broadcast or "any" address, which stand for every
// address; or, for an empty nick, whoever holds the address.
int PeerTable::FindByWalk(const std::string& nick, const std::string& address) const {
    if (nick.empty() && address.empty()) return -1;
    const bool anyAddress = IsEveryAddress(address);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PeerEntry& e = *entries_[i];
        if (e.Nick == nick && (e.Address == address || anyAddress)) return static_cast<int>(i);
        if (nick.empty() && e.Address == address) return static_cast<int>(i);
    }
    return -1;
}

int PeerTable::PositionOfAddress(std::string_view address) const {
    auto it = byAddress_.find(address);
    return it == byAddress_.end() ? -1 : it->second->position_;
}

int PeerTable::FindUser(const std::string& nick, const std::string& address) const {
    // The markers match by nick alone and the empty address may be shared:
    // those take the walk. Any other address names at most one entry.
    if (address.empty() || IsEveryAddress(address))
        return FindByWalk(nick, address);
    const int p = PositionOfAddress(address);
    if (p < 0) return -1;
    return nick.empty() || entries_[p]->Nick == nick ? p : -1;
}

int PeerTable::FindUser(const std::string& nick, const std::string& address, bool& addressHeld) const {
    if (address.empty() || IsEveryAddress(address)) {
        const int p = FindByWalk(nick, address);
        addressHeld = FindByWalk(std::string(), address) >= 0;
        return p;
    }
    const int p = PositionOfAddress(address);
    addressHeld = p >= 0;
    if (p < 0) return -1;
    return nick.empty() || entries_[p]->Nick == nick ? p : -1;
}

int PeerTable::AddUser(const std::string& nick, const std::string& address, int64_t now) {
    // Copies: the caller may pass texts that belong to an entry.
    const std::string newNick = nick;
    const std::string newAddress = address;
    int position = FindUser(std::string(), newAddress);
    uint64_t serial = 0;
    if (position >= 0) {
        PeerEntry& entry = *entries_[position];
        serial = entry.Serial;
        if (entry.Nick == newNick) { // nothing a reader sees has changed
            Touch(position, now);
            return position;
        }
        CountNick(entry.Nick, -1);
        entry.Nick = newNick;
        CountNick(entry.Nick, +1);
    } else {
        auto created = std::make_unique<PeerEntry>();
        created->Address = newAddress;
        created->Nick = newNick;
        created->LastSeen = now;
        created->Serial = serial = nextSerial_++;
        if (entries_.size() < maxEntries_) {
            position = UserCount();
            entries_.push_back(std::move(created));
        } else {
            position = GivesWay();
            if (position < 0) return -1; // nothing may give way
            byAddress_.erase(entries_[position]->Address);
            CountNick(entries_[position]->Nick, -1);
            KeepDroppedPending(*entries_[position]);
            entries_[position] = std::move(created);
        }
        PeerEntry& entry = *entries_[position];
        entry.position_ = position;
        byAddress_.emplace(entry.Address, &entry);
        CountNick(entry.Nick, +1);
    }
    changed_ = true;
    Touch(position, now);
    return position;
}

void PeerTable::CountNick(const std::string& nick, int change) {
    auto it = nicks_.try_emplace(nick, 0).first;
    it->second += change;
    if (it->second <= 0) nicks_.erase(it);
}

int PeerTable::GivesWay() const {
    const int kept = keptAddress_ ? PositionOfAddress(*keptAddress_) : -1;
    auto rank = [](const PeerEntry& e) {
        return e.Pending.empty() ? static_cast<int>(e.Standing) : static_cast<int>(PeerStanding::Confirmed);
    };
    int found = -1;
    int foundRank = 0;
    for (int i = 0; i < UserCount(); ++i) {
        if (i == kept) continue;
        const PeerEntry& e = *entries_[i];
        const int r = rank(e);
        if (found < 0 || r < foundRank || (r == foundRank && e.LastSeen < entries_[found]->LastSeen)) {
            found = i;
            foundRank = r;
        }
    }
    return found;
}

namespace {
// "#" is the console's name, never a channel.
bool IsChannelName(std::string_view name) { return !name.empty() && name != std::string_view("#"); }

std::size_t BytesOf(const std::vector<std::string>& names) {
    std::size_t bytes = 0;
    for (const std::string& n : names) bytes += n.size();
    return bytes;
}
} // namespace

void PeerTable::SetChannels(int position, const std::vector<std::string>& names, bool announced) {
    PeerEntry* e = UserAt(position);
    if (!e) return;
    std::vector<std::string> kept;
    std::size_t bytes = 0;
    for (const std::string& name : names) {
        if (!IsChannelName(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        if (kept.size() == kMaxChannels || bytes + name.size() > kMaxChannelBytes) break;
        bytes += name.size();
        kept.push_back(name);
    }
    if (kept == e->Channels && announced == e->ChannelsAnnounced) return;
    e->Channels = std::move(kept);
    e->ChannelsAnnounced = announced;
    changed_ = true;
}

void PeerTable::AddChannel(int position, const std::string& name) {
    PeerEntry* e = UserAt(position);
    if (!e || !IsChannelName(name) || name.size() > kMaxChannelBytes) return;
    std::vector<std::string>& channels = e->Channels;
    if (std::find(channels.begin(), channels.end(), name) != channels.end()) return;
    channels.push_back(name);
    while (channels.size() > kMaxChannels || BytesOf(channels) > kMaxChannelBytes) channels.erase(channels.begin());
    changed_ = true;
}

void PeerTable::Raise(int position, PeerStanding standing) {
    if (PeerEntry* e = UserAt(position); e && e->Standing < standing) e->Standing = standing;
}

bool PeerTable::RemoveUser(const std::string& nick, const std::string& address, int64_t now) {
    int position = FindUser(nick, address);
    if (position >= 0) return DeleteUser(position);
    if (!nick.empty()) AddUser(nick, address, now);
    return false;
}

bool PeerTable::DeleteUser(int position) {
    if (position < 0 || position >= UserCount()) return false;
    byAddress_.erase(entries_[position]->Address);
    CountNick(entries_[position]->Nick, -1);
    KeepDroppedPending(*entries_[position]);
    entries_.erase(entries_.begin() + position);
    for (int i = position; i < UserCount(); ++i) entries_[i]->position_ = i;
    changed_ = true;
    return true;
}

PeerEntry* PeerTable::UserAt(int position) {
    return position >= 0 && position < UserCount() ? entries_[position].get() : nullptr;
}

const PeerEntry* PeerTable::UserAt(int position) const {
    return position >= 0 && position < UserCount() ? entries_[position].get() : nullptr;
}

int PeerTable::UserCount() const { return static_cast<int>(entries_.size()); }

int PeerTable::PositionOf(uint64_t serial, int hint) const {
    if (hint >= 0 && hint < UserCount() && entries_[hint]->Serial == serial) return hint;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->Serial == serial) return static_cast<int>(i);
    return -1;
}

void PeerTable::Touch(int position, int64_t now) {
    if (PeerEntry* e = UserAt(position)) e->LastSeen = now;
}

void PeerTable::AddPending(int position, uint16_t code, uint16_t number, uint64_t message) {
    if (PeerEntry* e = UserAt(position)) e->Pending.push_back(PendingItem{code, number, 5, message});
}

std::optional<PendingItem> PeerTable::RemovePending(int position, uint16_t code, uint16_t number) {
    PeerEntry* e = UserAt(position);
    if (!e) return std::nullopt;
    auto it = std::find_if(e->Pending.begin(), e->Pending.end(), [&](const PendingItem& p) {
        return p.Code == code && p.Number == number;
    });
    if (it == e->Pending.end()) return std::nullopt;
    const PendingItem removed = *it;
    e->Pending.erase(it);
    return removed;
}

void PeerTable::KeepDroppedPending(const PeerEntry& entry) {
    for (const PendingItem& item : entry.Pending)
        if (item.Message != 0 && !item.GivenUp) droppedPending_.push_back({entry.Nick, entry.Address, item});
}

namespace {
// Counters wrap after 65535: a number up to half the range above the last
// one is newer, anything else is older.
uint16_t Ahead(uint16_t number, uint16_t last) { return static_cast<uint16_t>(number - last); }
bool IsNewer(uint16_t ahead) { return ahead != 0 && ahead < 0x8000; }
std::size_t Slot(uint16_t number) { return number % (kRecentNumbers + 1); }
} // namespace

// The last number and a window of the numbers below it: a datagram sent
// again (its confirmation was lost) or fetched late by a gap repair is
// recognised however many others came in between. A number behind the
// window starts the count afresh.
std::vector<NumberGap> PeerTable::NoteReceived(int position, uint16_t code, uint16_t number) {
    PeerEntry* e = UserAt(position);
    if (!e) return {};
    for (ReceivedItem& r : e->Received) {
        if (r.Code != code) continue;
        const uint16_t ahead = Ahead(number, r.LastNumber);
        if (ahead == 0) return {};
        if (!IsNewer(ahead)) {
            const uint16_t below = static_cast<uint16_t>(-ahead);
            if (below <= kRecentNumbers) {
                r.Recent.set(Slot(number));
                return {};
            }
            // Further back than any datagram the peer may still send again:
            // its numbering started afresh (or its counter was pushed
            // about). The number becomes the last one, so that the same
            // datagram sent again is a repeat, not a new message each time.
            r.LastNumber = number;
            r.Recent.reset();
            return {};
        }
        const uint16_t previous = r.LastNumber;
        // The bits of the numbers now entering the window belong to numbers
        // that have left it; the previous last number is one we had.
        if (ahead > kRecentNumbers) {
            r.Recent.reset();
        } else {
            for (uint16_t n = static_cast<uint16_t>(previous + 1); n != number; ++n) r.Recent.reset(Slot(n));
            r.Recent.reset(Slot(number));
            r.Recent.set(Slot(previous));
        }
        r.LastNumber = number;
        if (ahead == 1) return {};
        // Only the newest numbers can still be in the sender's history. A
        // range that wraps past 65535 goes as two, since the sender reads
        // a range as first <= number <= last.
        uint16_t first = static_cast<uint16_t>(previous + 1);
        if (ahead - 1 > kGapNumbers) first = static_cast<uint16_t>(number - kGapNumbers);
        const uint16_t last = static_cast<uint16_t>(number - 1);
        if (first <= last) return {NumberGap{code, first, last}};
        return {NumberGap{code, first, 65535}, NumberGap{code, 0, last}};
    }
    e->Received.push_back(ReceivedItem{code, number, {}});
    return {};
}

bool PeerTable::IsRepeat(int position, uint16_t code, uint16_t number) const {
    const PeerEntry* e = UserAt(position);
    if (!e) return false;
    for (const ReceivedItem& r : e->Received) {
        if (r.Code != code) continue;
        const uint16_t ahead = Ahead(number, r.LastNumber);
        if (ahead == 0) return true;
        if (IsNewer(ahead)) return false;
        const uint16_t below = static_cast<uint16_t>(-ahead);
        return below <= kRecentNumbers && r.Recent.test(Slot(number));
    }
    return false;
}

} // namespace kelvo
