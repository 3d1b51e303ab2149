// Delivery marks on the simulated LAN: ann's chat session sends private
// messages and messages to all while datagrams are lost, delayed and
// reordered; her tracker must mark a recipient delivered exactly when a
// confirmation of that very message from that recipient reached her, and
// not delivered otherwise, whatever the order.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chat/DeliveryTracker.h"
#include "chat/session_on_lan.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

using State = DeliveryRecipient::State;

struct Message {
    std::string to; // a nick, or "" for a message to all
    std::string text;
};

// ann (a chat session) and three bare peers; what a row does to the LAN.
class DeliveryOnLan {
public:
    explicit DeliveryOnLan(uint64_t seed) : lan(seed) {
        for (const char* nick : {"bob", "carl", "vera"}) {
            sim::SimHost& host = lan.AddHost(AddressOf(nick));
            sim::StartPeer(host, nick);
            peers[nick] = &host;
        }
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        session->OnEvent = [this](const EngineEvent& e) { tracker.Take(e); };
        StartOnLan(*session, lan, catalogue, "ann", 5'000);
        // Every confirmation that reaches ann, by who sent it and what it names.
        lan.Filter = [this](const sim::SimDatagram& d) {
            if (Drop && Drop(d)) return false;
            if (d.to == Ann().Index() && ReadU16(d.bytes, 1) == cmdConfirm && d.from >= 0)
                reached.insert({lan.Host(d.from).Address(), ReadU16(d.bytes, 5), ReadU16(d.bytes, 7)});
            return true;
        };
    }

    static std::string AddressOf(const std::string& nick) {
        return nick == "bob" ? "192.0.2.2" : nick == "carl" ? "192.0.2.3" : "192.0.2.4";
    }
    sim::SimHost& Ann() { return annHost->Host(); }

    // Sends and tracks the message as one outgoing line.
    OutgoingKey Send(const Message& m) {
        std::vector<DeliveryRecipient> recipients;
        if (m.to.empty()) {
            const SendResult sent = session->SendToAll(m.text);
            EXPECT_EQ(sent.Outcome, SendOutcome::Sent);
            for (const PeerInfo& peer : session->AwaitingConfirmation(sent.Id))
                recipients.push_back({peer.Nick, peer.Address, sent.Id});
        } else {
            const SendResult sent = session->SendPrivate(m.to, AddressOf(m.to), m.text);
            EXPECT_EQ(sent.Outcome, SendOutcome::Sent);
            recipients.push_back({m.to, AddressOf(m.to), sent.Id});
        }
        const std::string& datagram = Ann().Sent.back().second;
        const OutgoingKey key = tracker.Track(recipients, m.to.empty());
        wire[key] = {ReadU16(datagram, 1), ReadU16(datagram, 3)};
        return key;
    }

    // What the line must be: delivered to those whose confirmation of its
    // datagram reached ann, not delivered to the others.
    std::vector<std::pair<std::string, State>> Truth(OutgoingKey key, const DeliveryState& state) const {
        std::vector<std::pair<std::string, State>> truth;
        const auto [code, number] = wire.at(key);
        for (const DeliveryRecipient& r : state.Recipients)
            truth.push_back({r.Nick, reached.count({r.Address, code, number}) ? State::Delivered : State::Failed});
        return truth;
    }

    sim::SimLan lan;
    std::map<std::string, sim::SimHost*> peers;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    MessageCatalogue catalogue;
    DeliveryTracker tracker;
    std::map<OutgoingKey, std::pair<uint16_t, uint16_t>> wire;
    std::set<std::tuple<std::string, uint16_t, uint16_t>> reached;
    std::function<bool(const sim::SimDatagram&)> Drop;
};

std::vector<std::pair<std::string, State>> Seen(const DeliveryState& state) {
    std::vector<std::pair<std::string, State>> seen;
    for (const DeliveryRecipient& r : state.Recipients) seen.push_back({r.Nick, r.Now});
    return seen;
}

bool IsConfirmation(const sim::SimDatagram& d, int from, uint16_t code) {
    return d.from == from && ReadU16(d.bytes, 1) == cmdConfirm && ReadU16(d.bytes, 5) == code;
}

TEST(DeliveryMarksOnLan, each_line_is_marked_as_its_confirmations_reached_the_sender) {
    const std::vector<Message> twoToBob = {{"bob", "first message"}, {"bob", "second message"}};
    const std::vector<Message> mixed = {{"bob", "one"}, {"carl", "two"}, {"", "to all"}, {"vera", "three"}, {"bob", "four"}};
    const struct {
        const char* name;
        std::vector<Message> messages;
        // Sets the LAN's faults once the peers know each other.
        std::function<void(DeliveryOnLan&)> faults;
        std::vector<uint64_t> seeds;
    } rows[] = {
        {"no loss", mixed, [](DeliveryOnLan&) {}, {1}},
        {"bob confirms only the second", twoToBob,
         [](DeliveryOnLan& t) {
             t.Drop = [&t, first = -1](const sim::SimDatagram& d) mutable {
                 if (d.from == t.Ann().Index() && ReadU16(d.bytes, 1) == cmdPrivate && first < 0)
                     first = ReadU16(d.bytes, 3);
                 return IsConfirmation(d, t.peers["bob"]->Index(), cmdPrivate) && ReadU16(d.bytes, 7) == first;
             };
         },
         {1}},
        {"the first copies are lost, a resend arrives", twoToBob,
         [](DeliveryOnLan& t) {
             t.Drop = [&t, lost = 0](const sim::SimDatagram& d) mutable {
                 return d.from == t.Ann().Index() && ReadU16(d.bytes, 1) == cmdPrivate && lost++ < 3;
             };
         },
         {1}},
        {"vera never confirms", mixed,
         [](DeliveryOnLan& t) {
             t.Drop = [&t](const sim::SimDatagram& d) { return d.from == t.peers["vera"]->Index() && ReadU16(d.bytes, 1) == cmdConfirm && ReadU16(d.bytes, 5) != cmdAnnounce; };
         },
         {1}},
        {"carl is gone", mixed, [](DeliveryOnLan& t) { t.peers["carl"]->Vanish(); }, {1}},
        {"confirmations overtake each other", mixed, [](DeliveryOnLan& t) { t.lan.ExtraDelayMs = 900; }, {1, 2, 3}},
        {"a third of everything lost, both ways", mixed,
         [](DeliveryOnLan& t) {
             for (int i = 0; i < t.lan.HostCount(); ++i) t.lan.Host(i).LossTo = t.lan.Host(i).LossFrom = 0.33;
             t.lan.Duplication = 0.1;
         },
         {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        int delivered = 0, failed = 0;
        for (uint64_t seed : row.seeds) {
            DeliveryOnLan t(seed);
            row.faults(t);
            std::map<OutgoingKey, DeliveryState> final;
            t.tracker.Changed = [&](OutgoingKey key, const DeliveryState& state) { final[key] = state; };
            std::vector<OutgoingKey> keys;
            for (const Message& m : row.messages) {
                keys.push_back(t.Send(m));
                final[keys.back()] = *t.tracker.Find(keys.back());
                t.lan.RunFor(300);
            }
            t.lan.RunFor(60'000);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const DeliveryState& state = final[keys[i]];
                const std::string where = std::string(row.name) + ", seed " + std::to_string(seed) + ", message " +
                                          std::to_string(i + 1);
                EXPECT_EQ(state.Recipients.size(), row.messages[i].to.empty() ? 3u : 1u) << where;
                EXPECT_TRUE(state.Settled()) << where;
                EXPECT_EQ(Seen(state), t.Truth(keys[i], state)) << where;
                delivered += state.Delivered();
                failed += state.Failed();
            }
        }
        std::printf("%s: %d delivered, %d not delivered\n", row.name, delivered, failed);
    }
}

// What the issue measured: two messages to bob, who confirms only the
// second. The second is delivered, the first is not.
TEST(DeliveryMarksOnLan, the_confirmed_message_is_the_one_marked_delivered) {
    DeliveryOnLan t(1);
    int first = -1;
    t.Drop = [&](const sim::SimDatagram& d) {
        if (d.from == t.Ann().Index() && ReadU16(d.bytes, 1) == cmdPrivate && first < 0) first = ReadU16(d.bytes, 3);
        return IsConfirmation(d, t.peers["bob"]->Index(), cmdPrivate) && ReadU16(d.bytes, 7) == first;
    };
    std::map<OutgoingKey, DeliveryState> told;
    t.tracker.Changed = [&](OutgoingKey key, const DeliveryState& state) { told[key] = state; };
    const OutgoingKey firstKey = t.Send({"bob", "first message"});
    const OutgoingKey secondKey = t.Send({"bob", "second message"});
    t.lan.RunFor(30'000);
    ASSERT_TRUE(told.count(firstKey) && told.count(secondKey));
    EXPECT_EQ(Seen(told[firstKey]), (std::vector<std::pair<std::string, State>>{{"bob", State::Failed}}));
    EXPECT_EQ(Seen(told[secondKey]), (std::vector<std::pair<std::string, State>>{{"bob", State::Delivered}}));
}

// Anybody can send a confirmation from any address: a replayed one, or one
// from another peer naming the number of a message to bob, confirms
// nothing else; each line changes as often as its truth does.
TEST(DeliveryMarksOnLan, forged_and_replayed_confirmations_confirm_nothing_else) {
    DeliveryOnLan t(2);
    std::string firstConfirmation;
    bool dropBob = false;
    t.Drop = [&](const sim::SimDatagram& d) {
        if (!IsConfirmation(d, t.peers["bob"]->Index(), cmdPrivate)) return false;
        if (firstConfirmation.empty()) firstConfirmation = d.bytes;
        return dropBob;
    };
    std::map<OutgoingKey, std::vector<int>> told; // delivered count at each change
    t.tracker.Changed = [&](OutgoingKey key, const DeliveryState& state) { told[key].push_back(state.Delivered()); };
    const OutgoingKey first = t.Send({"bob", "first"});
    t.lan.RunFor(1'000);
    ASSERT_FALSE(firstConfirmation.empty());
    dropBob = true;
    const OutgoingKey second = t.Send({"bob", "second"});
    const uint16_t secondNumber = t.wire.at(second).second;
    std::string number;
    AppendU16(number, secondNumber);
    const std::string naming = firstConfirmation.substr(0, 7) + number + firstConfirmation.substr(9);
    ASSERT_EQ(ReadU16(naming, 7), secondNumber);
    for (int i = 0; i < 3; ++i) {
        t.lan.Forge(t.peers["bob"]->Address(), "192.0.2.1", firstConfirmation); // bob's first, again
        t.lan.Forge(t.peers["carl"]->Address(), "192.0.2.1", naming);            // bob's number, from carl
        t.lan.Forge("192.0.2.99", "192.0.2.1", naming);                          // from nobody we know
        t.lan.RunFor(1'500);
    }
    t.lan.RunFor(30'000);
    EXPECT_EQ(told[first], (std::vector<int>{1}));
    EXPECT_EQ(told[second], (std::vector<int>{0}));
}

} // namespace
} // namespace kelvo
