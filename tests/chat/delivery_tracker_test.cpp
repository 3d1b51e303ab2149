// What became of each outgoing line: the state per recipient as the
// engine's confirmations and failures name its messages, the bounds on
// what is kept, and the mark with its tip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/DeliveryTracker.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

using State = DeliveryRecipient::State;

// Recipients are matched by peer as well as by message id, so the address here must equal the one
// given to Track().
const PeerInfo kBob{"bob", "192.0.2.2"};
const PeerInfo kCarl{"carl", "192.0.2.3"};

DeliveryConfirmed Confirm(const PeerInfo& peer, MessageId id) { return {peer, 15, id}; }
DeliveryFailed Fail(const PeerInfo& peer, MessageId id) { return {peer, 15, id}; }

// One line to bob (message 1) and carl (message 2); the events come in the
// row's order. What the line is at the end, and how often it changed.
TEST(DeliveryTracker, each_recipient_takes_only_what_names_its_own_message) {
    // Delivered is final, while Failed gives way to a late confirmation. That is why "a failure,
    // then a late confirmation" counts two changes and the opposite order only one. A repeat, a
    // wrong peer or an unknown id changes nothing and must not call Changed.
    const struct {
        const char* name;
        std::vector<EngineEvent> before; // reported before the line was tracked
        std::vector<EngineEvent> after;
        std::vector<State> end; // bob, carl
        int changes;
    } cases[] = {
        {"both confirm", {}, {Confirm(kBob, 1), Confirm(kCarl, 2)}, {State::Delivered, State::Delivered}, 2},
        {"a repeated confirmation counts once", {}, {Confirm(kBob, 1), Confirm(kBob, 1)}, {State::Delivered, State::Sending}, 1},
        {"another peer naming bob's message", {}, {Confirm(kCarl, 1)}, {State::Sending, State::Sending}, 0},
        {"a message of another line", {}, {Confirm(kBob, 7), Fail(kCarl, 8)}, {State::Sending, State::Sending}, 0},
        {"a failure, then a late confirmation", {}, {Fail(kBob, 1), Confirm(kBob, 1)}, {State::Delivered, State::Sending}, 2},
        {"a failure never undoes a delivery", {}, {Confirm(kBob, 1), Fail(kBob, 1)}, {State::Delivered, State::Sending}, 1},
        {"both fail", {}, {Fail(kCarl, 2), Fail(kBob, 1)}, {State::Failed, State::Failed}, 2},
        {"failed before the line was tracked", {Fail(kBob, 1)}, {}, {State::Failed, State::Sending}, 0},
    };
    for (const auto& c : cases) {
        DeliveryTracker tracker;
        int changes = 0;
        // Keeps the last reported state, because a line that everybody confirmed can no longer be
        // found by its key.
        std::optional<DeliveryState> last;
        tracker.Changed = [&](OutgoingKey, const DeliveryState& state) {
            ++changes;
            last = state;
        };
        // A failure may be reported before the line it belongs to is known. The tracker has to
        // remember it and apply it inside Track(), without a call to Changed.
        for (const EngineEvent& e : c.before) tracker.Take(e);
        const OutgoingKey key = tracker.Track({{"bob", kBob.Address, 1}, {"carl", kCarl.Address, 2}});
        for (const EngineEvent& e : c.after) tracker.Take(e);
        // Falls back from the tracked line to the last report, and then to an empty state, which
        // the size check below turns into a test failure.
        const DeliveryState state = tracker.Find(key).value_or(last.value_or(DeliveryState{}));
        ASSERT_EQ(state.Recipients.size(), 2u) << c.name;
        EXPECT_EQ(state.Recipients[0].Now, c.end[0]) << c.name;
        EXPECT_EQ(state.Recipients[1].Now, c.end[1]) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
        // A line every recipient confirmed leaves the tracker.
        EXPECT_EQ(tracker.Find(key).has_value(), state.Delivered() < 2) << c.name;
    }
}

// A peer that never answers, and nothing the engine says: the tracker keeps
// a bounded number of lines, and gives up the oldest it cannot keep.
TEST(DeliveryTracker, keeps_a_bounded_number_of_lines) {
    DeliveryTracker tracker;
    std::vector<OutgoingKey> givenUp;
    // Runs for lines pushed out by newer ones and also for those failed explicitly further down;
    // either way the single recipient has failed.
    tracker.Changed = [&](OutgoingKey key, const DeliveryState& state) {
        EXPECT_EQ(state.Failed(), 1);
        givenUp.push_back(key);
    };
    MessageId id = 0;
    // Ten lines more than may stay open are tracked, with ids from 1 up. The first ten are given
    // up, oldest first, and their keys also run from 1.
    for (std::size_t i = 0; i < DeliveryTracker::kMaxOpen + 10; ++i) tracker.Track({{"bob", kBob.Address, ++id}});
    // This has to be checked before the loop below, whose failures append more keys to givenUp.
    EXPECT_EQ(givenUp, (std::vector<OutgoingKey>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Settles the lines that are still open. Settled lines have a limit of their own, so the
    // number kept drops to kKeptSettled.
    for (MessageId m = 11; m <= id; ++m) tracker.Failed(Fail(kBob, m));
    EXPECT_EQ(tracker.Kept(), DeliveryTracker::kKeptSettled);
    // A line without a message to anybody is settled at once.
    const OutgoingKey none = tracker.Track({{"bob", kBob.Address, 0}});
    // Message id 0 means that nothing was sent, so the recipient has failed without any event. The
    // new line can still be looked up, and the total stays at the limit because an older settled
    // one makes room.
    EXPECT_EQ(tracker.Find(none)->Failed(), 1);
    EXPECT_EQ(tracker.Kept(), DeliveryTracker::kKeptSettled);
}

TEST(DeliveryTracker, giving_up_fails_every_recipient_still_waited_for) {
    DeliveryTracker tracker;
    std::vector<DeliveryState> told;
    tracker.Changed = [&](OutgoingKey, const DeliveryState& state) { told.push_back(state); };
    tracker.Track({{"bob", kBob.Address, 1}, {"carl", kCarl.Address, 2}});
    tracker.Confirmed(Confirm(kBob, 1));
    tracker.GiveUpAll();
    // One report came from bob's confirmation and one from GiveUpAll(), which leaves the delivered
    // recipient as it was and fails only carl.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].Delivered(), 1);
    EXPECT_EQ(told[1].Failed(), 1);
    EXPECT_TRUE(told[1].Settled());
}

// Builds a state directly, without a tracker. Recipient i gets the i-th nick, an address ending in
// i + 2 and message id i + 1, so at most eleven states fit the list of nicks.
DeliveryState Line(std::vector<State> states, bool toAll = false) {
    const char* nicks[] = {"bob", "carl", "vera", "ivan", "oleg", "olga", "petr", "rita", "sasha", "tom", "ula"};
    DeliveryState state;
    state.ToAll = toAll;
    for (std::size_t i = 0; i < states.size(); ++i)
        state.Recipients.push_back({nicks[i], "192.0.2." + std::to_string(i + 2), i + 1, states[i]});
    return state;
}

TEST(DeliveryMark, kind_and_tip_of_a_line) {
    using K = DeliveryMarkKind;
    const State S = State::Sending, D = State::Delivered, F = State::Failed;
    // A private line to one person has a tip of one line. With several recipients, or when sent to
    // all, a count comes first, followed by the delivered, the waiting and the failed, whatever
    // the order of the recipients: {F, D} names carl before bob. A group lists at most eight
    // nicks, so eleven delivered end in "and 3 more". A line to all with no recipients counts as
    // not delivered.
    const struct {
        const char* name;
        DeliveryState state;
        DeliveryMark english;
        std::string russianTip; // UTF-8
    } cases[] = {
        {"waiting", Line({S}), {K::Sending, "Waiting for bob"}, "Ждём подтверждения: bob"},
        {"delivered", Line({D}), {K::Delivered, "Delivered to bob"}, "Доставлено: bob"},
        {"not delivered", Line({F}), {K::NotDelivered, "Not delivered to bob"}, "Не доставлено: bob"},
        {"partly, one still waited for",
         Line({D, S, F}),
         {K::Partly, "Delivered to 1 of 3\r\nDelivered to bob\r\nWaiting for carl\r\nNot delivered to vera"},
         "Доставлено: 1 из 3\r\nДоставлено: bob\r\nЖдём подтверждения: carl\r\nНе доставлено: vera"},
        {"partly, settled", Line({F, D}), {K::Partly, "Delivered to 1 of 2\r\nDelivered to carl\r\nNot delivered to bob"},
         "Доставлено: 1 из 2\r\nДоставлено: carl\r\nНе доставлено: bob"},
        {"to all, nobody there", Line({}, true), {K::NotDelivered, "Nobody was there to receive it"}, "Получить было некому"},
        {"to all, everybody",
         Line({D, D, D, D, D, D, D, D, D, D, D}, true),
         {K::Delivered,
          "Delivered to 11 of 11\r\nDelivered to bob, carl, vera, ivan, oleg, olga, petr, rita and 3 more"},
         "Доставлено: 11 из 11\r\nДоставлено: bob, carl, vera, ivan, oleg, olga, petr, rita и ещё 3"},
        {"to all, one of one waited for", Line({S}, true), {K::Sending, "Delivered to 0 of 1\r\nWaiting for bob"},
         "Доставлено: 0 из 1\r\nЖдём подтверждения: bob"},
    };
    const MessageCatalogue english = MessageCatalogue::Load(KELVO_DATA_DIR, "english.lng");
    const MessageCatalogue russian = MessageCatalogue::Load(KELVO_DATA_DIR, "russian.lng");
    for (const auto& c : cases) {
        EXPECT_EQ(MarkOf(c.state, english), c.english) << c.name << ": " << MarkOf(c.state, english).Tip;
        // The Russian tip is in Windows-1251 and the expected text in UTF-8, so it is converted
        // before comparing.
        EXPECT_EQ(Cp1251ToUtf8(MarkOf(c.state, russian).Tip), c.russianTip) << c.name;
    }
}

} // namespace
} // namespace kelvo
