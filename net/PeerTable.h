#pragma once
// The peer table: one entry per source address, in the order peers were
// first heard. Positions shift when an entry before them is removed; -1
// means "not found". The engine is the table's only writer.

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/PeerStatus.h"

namespace kelvo {

struct PendingItem {
    uint16_t Code = 0;
    uint16_t Number = 0;
    uint8_t Retries = 5;
    // The engine's own number of the message the datagram carries (never
    // on the wire; 0: none), and whether its failure was reported.
    uint64_t Message = 0;
    bool GivenUp = false;
};

// An awaited item that left with its peer's entry (the peer left, was lost
// or gave way to another): nobody will confirm it now.
struct DroppedPending {
    std::string Nick;
    std::string Address;
    PendingItem Item;
};

// How far below the last number a datagram still counts as one we may have
// had already: a sender's history holds 255 datagrams, and a sender may
// move its counter forward by a few hundred (to stay clear of another
// sender's numbers) while its last messages are still being sent again.
inline constexpr int kRecentNumbers = 1023;
// A gap asks for at most this many of the newest missing numbers: older
// ones cannot be in the sender's history any more.
inline constexpr int kGapNumbers = 256;

struct ReceivedItem {
    uint16_t Code = 0;
    uint16_t LastNumber = 0; // the newest number heard; counters wrap after 65535
    // Which of the kRecentNumbers numbers below LastNumber came in: the bit
    // of number n is n % 1024 (a ring, so moving on by one clears one bit).
    std::bitset<kRecentNumbers + 1> Recent;
};

// Numbers a peer skipped: the datagrams first..last of the code never came.
struct NumberGap {
    uint16_t Code = 0;
    uint16_t First = 0;
    uint16_t Last = 0;
};

// How much a peer has shown of itself beyond turning up. Anyone can send
// one datagram from any address; only a peer that receives what we send can
// confirm it. The table's bound evicts the lowest first, and questions about
// silent peers ask about the highest first.
enum class PeerStanding : uint8_t {
    Heard,     // only the datagram that put it into the table
    Returned,  // heard again since
    Confirmed, // confirmed a datagram of ours that awaited it
};

struct PeerEntry {
    std::string Address;
    int64_t LastSeen = 0; // monotonic milliseconds; see SecondsSilent
    std::vector<PendingItem> Pending;
    std::vector<ReceivedItem> Received;
    std::string Nick;
    PeerStatus Status = PeerStatus::Active;
    std::string StatusText; // the peer's own words on its status
    bool InfoAsked = false;
    // The table's own number for this entry, never reused while the table
    // lives; lets the engine find an entry again after the table changed.
    uint64_t Serial = 0;
    PeerStanding Standing = PeerStanding::Heard;
    // The channels the peer has open, as far as it told: its announce lists
    // those it had at its start (as many as fit), and a chat line to a
    // channel or a question about a channel's topic (a window asks when its
    // user switches to the channel) shows one more. Nothing on the wire
    // tells of a channel left, until the peer announces again.
    std::vector<std::string> Channels;
    // Its announce was heard (it started after us, or again): a channel
    // Channels lacks is one it does not have open. Without it, Channels
    // holds only what it showed since.
    bool ChannelsAnnounced = false;

private:
    friend class PeerTable;
    int position_ = -1; // where the entry stands; kept by the table
};

// Times are monotonic milliseconds, passed in by the engine.
class PeerTable {
public:
    using EntryList = std::vector<std::unique_ptr<PeerEntry>>;

    int FindUser(const std::string& nick, const std::string& address) const;
    // The same, and whether any entry holds the address (under whatever
    // nick): FindUser(std::string(), address) >= 0, without a second look.
    int FindUser(const std::string& nick, const std::string& address, bool& addressHeld) const;
    int AddUser(const std::string& nick, const std::string& address, int64_t now);
    bool RemoveUser(const std::string& nick, const std::string& address, int64_t now);
    bool DeleteUser(int position);
    PeerEntry* UserAt(int position);
    const PeerEntry* UserAt(int position) const;
    int UserCount() const;
    void Touch(int position, int64_t now);
    void AddPending(int position, uint16_t code, uint16_t number, uint64_t message = 0);
    // The item removed, or nothing when none matched.
    std::optional<PendingItem> RemovePending(int position, uint16_t code, uint16_t number);
    // The awaited items of messages whose entries left the table since the
    // last call (those whose failure was not reported yet).
    std::vector<DroppedPending> TakeDroppedPending() { return std::exchange(droppedPending_, {}); }
    // Records a number heard from the peer; a jump over numbers gives the
    // missing ones (at most the last kGapNumbers of them, as one range or,
    // across the wrap after 65535, two).
    std::vector<NumberGap> NoteReceived(int position, uint16_t code, uint16_t number);
    // True for the last number and for any recent one already recorded.
    bool IsRepeat(int position, uint16_t code, uint16_t number) const;
    // Whole seconds since the peer was last heard.
    static int64_t SecondsSilent(const PeerEntry& entry, int64_t now) { return (now - entry.LastSeen) / 1000; }
    // The peer's channels as its announce lists them (or as an entry of the
    // same peer under another nick knew them: `announced` says which), and
    // one more channel it showed; both mark the table changed when the list
    // changed. Anyone can send from any address: an entry keeps at most
    // kMaxChannels names of at most kMaxChannelBytes in all (one more drops
    // the oldest).
    void SetChannels(int position, const std::vector<std::string>& names, bool announced = true);
    void AddChannel(int position, const std::string& name);
    static constexpr std::size_t kMaxChannels = 64;
    static constexpr std::size_t kMaxChannelBytes = 2048;
    // Raises the entry's standing (never lowers it).
    void Raise(int position, PeerStanding standing);
    // The current position of an entry, or -1 once it has left the table.
    // `hint` is where the entry stood last; checked first.
    int PositionOf(uint64_t serial, int hint = -1) const;

    const EntryList& Entries() const { return entries_; }
    // How many entries carry the nick, at whatever address.
    int NickCount(const std::string& nick) const {
        auto it = nicks_.find(nick);
        return it == nicks_.end() ? 0 : it->second;
    }
    // How many entries the table has created so far: a change tells of a
    // new one.
    uint64_t EntriesCreated() const { return nextSerial_ - 1; }

    // True once since the membership, a nick or a status changed: whoever
    // shows the table reads it again.
    bool TakeChanged() { return std::exchange(changed_, false); }

    // Anyone can send from a new address, so the table has a bound: with
    // it reached, a new address takes the place (the position) of an entry
    // of the lowest standing there is (an entry still awaiting a
    // confirmation counts as confirmed: we talk with it), the one silent
    // longest among those; never the entry of the kept address (the
    // engine's own). A flood of new addresses thus only turns over entries
    // as new as its own, and peers we exchange messages with keep their
    // places as long as anybody else is there to give way. Nothing but the
    // change mark tells of it.
    static constexpr std::size_t kDefaultMaxEntries = 4096;
    void SetMaxEntries(std::size_t count) { maxEntries_ = count; }
    std::size_t MaxEntries() const { return maxEntries_; }
    // The text is read at each replacement; it must outlive the table.
    void KeepAddress(const std::string* address) { keptAddress_ = address; }

private:
    int FindByWalk(const std::string& nick, const std::string& address) const;
    int PositionOfAddress(std::string_view address) const;

    int GivesWay() const;
    void KeepDroppedPending(const PeerEntry& entry);

    EntryList entries_;
    bool changed_ = false;
    std::size_t maxEntries_ = kDefaultMaxEntries;
    const std::string* keptAddress_ = nullptr;
    // Address -> the entry with that address (the key is the entry's own
    // text). An entry's address never changes and addresses are unique, so
    // a look-up by address need not walk the table; each entry knows its
    // position. Every change updates the index for what it changed.
    std::unordered_map<std::string_view, PeerEntry*> byAddress_;
    // Nick -> how many entries carry it; kept with every change of a nick
    // or of the membership.
    std::unordered_map<std::string, int> nicks_;
    void CountNick(const std::string& nick, int change);
    uint64_t nextSerial_ = 1;
    std::vector<DroppedPending> droppedPending_;
};

} // namespace kelvo
