// The peer table's rules: look-up, add, remove, repeats and gaps.
#include <gtest/gtest.h>

#include <tuple>

#include "engine_fixture.h"
#include "net/PeerTable.h"

namespace kelvo::testing {
namespace {

// Drives a PeerTable directly, without an engine. Time moves only when a test moves the clock, so
// LastSeen can be compared exactly.
class PeerTableRules : public ::testing::Test {
protected:
    // Each change of the table is noted with the table's size after it,
    // each gap with the position it was found at.
    int Add(const std::string& nick, const std::string& address) { return Noted(users.AddUser(nick, address, clock.ms)); }
    bool Remove(const std::string& nick, const std::string& address) { return Noted(users.RemoveUser(nick, address, clock.ms)); }
    bool Delete(int position) { return Noted(users.DeleteUser(position)); }
    // Flattens each gap into a tuple so that a whole list of them compares with ==. This does not
    // pass through Noted, so a change mark set here would show up only at the next Add, Remove or
    // Delete.
    void Note(int position, uint16_t code, uint16_t number) {
        for (const NumberGap& g : users.NoteReceived(position, code, number))
            gaps.emplace_back(position, g.Code, g.First, g.Last);
    }
    // The table call is the argument, so it has finished before the body asks TakeChanged. Asking
    // also resets the mark: a call that changes nothing adds no entry to changes.
    template <class T>
    T Noted(T result) {
        if (users.TakeChanged()) changes.push_back(static_cast<std::size_t>(users.UserCount()));
        return result;
    }
    HandClock clock;
    kelvo::PeerTable users;
    std::vector<std::size_t> changes; // table size at each change
    std::vector<std::tuple<int, uint16_t, uint16_t, uint16_t>> gaps;
};

// The order of the Adds fixes the expected positions: ann 0, bob 1, the second ann 2. With an
// any-address marker the first entry of that nick wins, hence 0 for ann and not 2. An empty nick
// matches by address alone.
TEST_F(PeerTableRules, find_matches_nick_with_address_or_any_address_marker) {
    Add("ann", "10.0.0.5");
    Add("bob", "10.0.0.6");
    Add("ann", "10.0.0.7"); // nicks are not unique
    struct Case {
        const char* nick;
        const char* address;
        int expected;
    } cases[] = {
        {"ann", "10.0.0.5", 0},        {"ann", "10.0.0.7", 2},
        {"bob", "10.0.0.5", -1},       {"ann", "255.255.255.255", 0},
        {"bob", "0.0.0.0", 1},         {"bob", "10.0.0.255", -1}, // a subnet broadcast is no marker
        {"", "10.0.0.6", 1},           {"", "", -1},
        {"Ann", "10.0.0.5", -1},       {"carl", "255.255.255.255", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(users.FindUser(c.nick, c.address), c.expected) << c.nick << "@" << c.address;
        // The look-up that also tells whether anybody holds the address
        // finds the same entry, and holds for a nick that differs too.
        bool held = !(users.FindUser("", c.address) >= 0);
        EXPECT_EQ(users.FindUser(c.nick, c.address, held), c.expected) << c.nick << "@" << c.address;
        EXPECT_EQ(held, users.FindUser("", c.address) >= 0) << c.nick << "@" << c.address;
    }
}

TEST_F(PeerTableRules, add_for_a_known_address_renames_in_place_and_reports_the_change) {
    EXPECT_EQ(Add("ann", "10.0.0.5"), 0);
    EXPECT_EQ(Add("carl", "10.0.0.8"), 1);
    clock.AdvanceSeconds(10);
    EXPECT_EQ(Add("bob", "10.0.0.5"), 0);
    EXPECT_EQ(users.UserCount(), 2);
    EXPECT_EQ(users.UserAt(0)->Nick, "bob");
    EXPECT_EQ(users.UserAt(0)->LastSeen, clock.ms); // touched
    // The last 2 is the rename: it counts as a change although the table did not grow.
    EXPECT_EQ(changes, (std::vector<std::size_t>{1, 2, 2}));
    const PeerEntry& fresh = *users.UserAt(1);
    EXPECT_EQ(fresh.Status, PeerStatus::Active);
    EXPECT_TRUE(fresh.StatusText.empty());
    EXPECT_FALSE(fresh.InfoAsked);
}

TEST_F(PeerTableRules, remove_of_unknown_peer_adds_it_unless_nick_is_empty) {
    Add("ann", "10.0.0.5");
    // False means that nobody was removed, yet bob now stands at position 1. The empty nick below
    // gives nothing to add an entry under, so the count stays at 2.
    EXPECT_FALSE(Remove("bob", "10.0.0.6"));
    EXPECT_EQ(users.FindUser("bob", "10.0.0.6"), 1);
    EXPECT_FALSE(Remove("", "10.0.0.7"));
    EXPECT_EQ(users.UserCount(), 2);
    // An empty nick removes whoever holds the address, wherever it stands.
    EXPECT_TRUE(Remove("", "10.0.0.5"));
    EXPECT_EQ(users.UserCount(), 1);
    EXPECT_EQ(users.UserAt(0)->Nick, "bob");
}

TEST_F(PeerTableRules, positions_outside_the_table_do_nothing) {
    Add("ann", "10.0.0.5");
    // With one entry only position 0 is valid; these are one before it, one past it and far
    // outside.
    for (int position : {-1, 1, 100}) {
        EXPECT_EQ(users.UserAt(position), nullptr);
        EXPECT_FALSE(Delete(position));
        EXPECT_FALSE(users.RemovePending(position, 15, 1));
        EXPECT_FALSE(users.IsRepeat(position, 14, 0));
        users.AddPending(position, 15, 1);
        Note(position, 14, 9);
        users.Touch(position, clock.ms);
    }
    // Some of the calls above return nothing, so their lack of effect is read from ann's entry.
    // The single change is her own Add.
    EXPECT_TRUE(users.UserAt(0)->Pending.empty());
    EXPECT_TRUE(users.UserAt(0)->Received.empty());
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(PeerTableRules, look_ups_follow_positions_that_shift_on_removal) {
    const char* addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"};
    // a[7] is the last digit of the address, which names the peers n1 to n5 at positions 0 to 4.
    for (const char* a : addresses) Add(std::string("n") + a[7], a);
    EXPECT_TRUE(Delete(1));
    EXPECT_TRUE(Remove("n1", "10.0.0.1"));
    // Without n2 and n1 the order is n3, n4, n5 at 0, 1, 2. An index of addresses or nicks that
    // kept the old positions would answer 2 for n3 here.
    EXPECT_EQ(users.FindUser("n3", "10.0.0.3"), 0);
    EXPECT_EQ(users.FindUser("", "10.0.0.5"), 2);
    EXPECT_EQ(users.FindUser("n2", "10.0.0.2"), -1);
    EXPECT_EQ(users.FindUser("n5", "255.255.255.255"), 2);
    EXPECT_EQ(Add("back", "10.0.0.2"), 3); // a removed address comes back at the end
    EXPECT_EQ(Add("renamed", "10.0.0.4"), 1);
    EXPECT_EQ(users.FindUser("renamed", "10.0.0.4"), 1);
    EXPECT_EQ(users.FindUser("n4", "10.0.0.4"), -1);
    EXPECT_EQ(users.FindUser("back", "10.0.0.2"), 3);
}

TEST_F(PeerTableRules, remove_pending_takes_only_the_first_of_equal_items) {
    Add("ann", "10.0.0.5");
    users.AddPending(0, 15, 7);
    users.AddPending(0, 15, 7);
    users.AddPending(0, 30, 7);
    EXPECT_TRUE(users.RemovePending(0, 15, 7));
    ASSERT_EQ(users.UserAt(0)->Pending.size(), 2u);
    EXPECT_EQ(users.UserAt(0)->Pending[0].Code, 15);
    EXPECT_EQ(users.UserAt(0)->Pending[0].Retries, 5);
    // The number 7 is still pending under 15 and 30, but an item matches only when its code does
    // too.
    EXPECT_FALSE(users.RemovePending(0, 16, 7));
}

TEST_F(PeerTableRules, gap_reported_once_and_late_or_repeated_numbers_change_nothing) {
    Add("ann", "10.0.0.5");
    // 1 starts the count, 2 follows on, and 5 opens the gap 3 to 4. The late 3 does not move the
    // last number back, and the second 5 reports nothing again.
    for (uint16_t n : {1, 2, 5, 3, 5}) Note(0, 14, n);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0], std::make_tuple(0, uint16_t{14}, uint16_t{3}, uint16_t{4}));
    EXPECT_EQ(users.UserAt(0)->Received.size(), 1u);
    EXPECT_EQ(users.UserAt(0)->Received[0].LastNumber, 5);
    EXPECT_TRUE(users.IsRepeat(0, 14, 5));
    EXPECT_TRUE(users.IsRepeat(0, 14, 3)); // the late 3 was recorded
    EXPECT_FALSE(users.IsRepeat(0, 14, 4));
    EXPECT_FALSE(users.IsRepeat(0, 15, 5)); // per code
    // The first number of a code is taken as it comes: no gap.
    Note(0, 15, 40);
    EXPECT_EQ(gaps.size(), 1u);
}

// What counts as a repeat after a sequence of numbers from one peer.
TEST_F(PeerTableRules, repeats_are_recognised_in_a_window_below_the_last_number) {
    // The window is 1024 numbers wide, counted down from the last one across the wrap: after 1123
    // the number 100 is 1023 below and still remembered, after 1124 it is 1024 below and
    // forgotten. Being inside the window is not enough, the number must have been heard: after 100
    // and 1600, 1100 is only 500 below but no repeat.
    const struct {
        const char* name;
        std::vector<uint16_t> heard;
        uint16_t number;
        bool repeat;
    } cases[] = {
        {"resent after two others", {7, 8, 9}, 7, true},
        {"missed, fetched late", {7, 9}, 8, false},
        {"fetched late, then again", {7, 9, 8}, 8, true},
        {"1023 below the last", {100, 1123}, 100, true},
        {"out of the window", {100, 1124}, 100, false},
        {"far jump: nothing below is had", {100, 1600}, 1100, false},
        {"gap, then its numbers a ring turn later", {7, 9, 1030}, 8, false},
        {"newer", {7}, 8, false},
        {"past the wrap", {65534, 65535, 0, 1}, 65535, true},
        {"wrapped number", {65535, 0}, 0, true},
        {"never heard below the first", {500}, 499, false},
        {"a number behind the window, again", {5000, 100}, 100, true},
        {"behind the window, the old last is gone", {5000, 100}, 5000, false},
    };
    // Each case needs a peer with no numbers recorded, so the table is emptied and ann is added
    // anew.
    for (const auto& c : cases) {
        while (users.UserCount() > 0) Delete(0);
        Add("ann", "10.0.0.5");
        for (uint16_t n : c.heard) Note(0, 14, n);
        EXPECT_EQ(users.IsRepeat(0, 14, c.number), c.repeat) << c.name;
    }
}

// A gap across the wrap is split in two so that each range runs upwards: after 65533, a 2 misses
// 65534 to 65535 and 0 to 1. A long gap is cut to its newest 256 numbers, 5000 - 256 = 4744 up to
// 4999. From 1 to 32769 is exactly half of 65536, which counts as backwards and beyond the window,
// so the count restarts without a gap.
TEST_F(PeerTableRules, gaps_follow_the_counter_across_its_wrap_and_ask_for_what_a_history_holds) {
    const struct {
        const char* name;
        std::vector<uint16_t> heard;
        std::vector<std::tuple<int, uint16_t, uint16_t, uint16_t>> gaps;
        uint16_t last;
    } cases[] = {
        {"wrap in order", {65534, 65535, 0, 1}, {}, 1},
        {"gap across the wrap", {65533, 2}, {{0, 14, 65534, 65535}, {0, 14, 0, 1}}, 2},
        {"long gap: the last 256", {10, 5000}, {{0, 14, 4744, 4999}}, 5000},
        {"older, in the window", {40000, 39000}, {}, 40000},
        {"older, out of the window: the count starts afresh", {40000, 38000}, {}, 38000},
        {"half the range ahead counts as older, hence afresh", {1, 32769}, {}, 32769},
        {"afresh, then on without a gap", {40000, 38000, 38001}, {}, 38001},
    };
    for (const auto& c : cases) {
        while (users.UserCount() > 0) Delete(0);
        // The fixture's list gathers over the whole test, so without this a case would also see
        // the gaps of those before it.
        gaps.clear();
        Add("ann", "10.0.0.5");
        for (uint16_t n : c.heard) Note(0, 14, n);
        EXPECT_EQ(gaps, c.gaps) << c.name;
        EXPECT_EQ(users.UserAt(0)->Received.at(0).LastNumber, c.last) << c.name;
    }
}

// A forger streams datagrams from ever new addresses. The table keeps its
// bound: each new address takes the place of the entry silent longest, and
// neither the kept address (the engine's own) nor a peer that keeps
// talking gives way.
TEST_F(PeerTableRules, a_stream_of_new_addresses_keeps_the_table_at_its_bound) {
    // Spreads i over the last two parts so that all 1000 addresses differ: 993 becomes 10.9.3.243.
    auto address = [](int i) { return "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250); };
    const std::string own = "10.0.0.1";
    users.KeepAddress(&own);
    users.SetMaxEntries(8);
    Add("me", own); // the oldest of all
    Add("ann", "10.0.0.5");
    for (int i = 0; i < 1000; ++i) {
        // The step gives each newcomer its own LastSeen, so which x has been silent longest is
        // never a tie.
        clock.ms += 10;
        Add("x", address(i));
        users.Touch(users.FindUser("ann", "10.0.0.5"), clock.ms);
        ASSERT_LE(users.UserCount(), 8);
    }
    EXPECT_GE(users.FindUser("me", own), 0);
    EXPECT_GE(users.FindUser("ann", "10.0.0.5"), 0);
    // Of the 8 places, own and ann hold two, which leaves six for the newest strangers, 994 to
    // 999; 993 has just given way.
    for (int i = 994; i < 1000; ++i) EXPECT_GE(users.FindUser("x", address(i)), 0) << i;
    EXPECT_EQ(users.FindUser("", address(993)), -1);
    // After so many evictions the look-up by address must still lead to the very entry that holds
    // it, not to a position since taken by another.
    for (const auto& e : users.Entries()) EXPECT_EQ(users.UserAt(users.FindUser("", e->Address)), e.get());
    // Two Adds before the loop and one in each turn: dropping the old entry and adding the new one
    // are noted as one change, at the full size of 8.
    EXPECT_EQ(changes.size(), 2u + 1000u);
    EXPECT_EQ(changes.back(), 8u);
}

} // namespace
} // namespace kelvo::testing
