// Hostile datagrams on the simulated LAN: forged sources, what they make
// the peers send, and what they must not break.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "sim_peers.h"

namespace kelvo::sim {
namespace {

std::string NickOf(int i) { return "peer" + std::to_string(i); }
std::string AddressOf(int i) { return "192.0.2." + std::to_string(10 + i); }
// Addresses nobody on the LAN has, as many as a forger likes.
std::string ForgedAddress(int i) { return "10.66." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); }

std::string Datagram(uint16_t code, uint16_t number, const std::string& numeric, const std::vector<std::string>& fields) {
    std::string d = BuildHeader(code, number) + numeric;
    for (const auto& f : fields) d += f + '\0';
    return d;
}

std::string U16(uint16_t v) {
    std::string s;
    AppendU16(s, v);
    return s;
}

std::string U32(uint32_t v) {
    std::string s;
    AppendU32(s, v);
    return s;
}

// Ann sends bob a private message; then a forger sweeps the whole number
// range with 256 confirmations of private messages, to everybody; then ann
// sends bob another, whose first confirmations are lost, so that ann sends
// it again several times. Bob must show each message exactly once.
struct Sweep {
    int shownFirst = 0, shownSecond = 0, confirmed = 0;
};

Sweep RunConfirmationSweep(uint64_t seed, const std::string& forgedSource, const std::string& forgedNick) {
    Sweep result;
    SimLan lan(seed);
    SimHost& ann = lan.AddHost(AddressOf(0));
    SimHost& bob = lan.AddHost(AddressOf(1));
    StartPeer(ann, "ann");
    StartPeer(bob, "bob");
    lan.RunFor(5'000);
    bob.OnEvent = [&](const EngineEvent& e) {
        if (const auto* m = std::get_if<PrivateMessageReceived>(&e)) {
            result.shownFirst += m->Text == "first";
            result.shownSecond += m->Text == "second";
        }
    };
    ann.OnEvent = [&](const EngineEvent& e) {
        if (const auto* c = std::get_if<DeliveryConfirmed>(&e)) result.confirmed += c->Code == cmdPrivate;
    };
    EXPECT_TRUE(ann.Engine().SendPrivate("bob", "first", bob.Address()));
    lan.RunFor(3'000);
    for (int k = 0; k < 256; ++k)
        lan.Forge(forgedSource, "255.255.255.255",
                  Datagram(cmdConfirm, static_cast<uint16_t>(k), U16(cmdPrivate) + U16(static_cast<uint16_t>(k * 256)),
                           {forgedNick, "1"}));
    lan.RunFor(1'000);
    int dropped = 0;
    lan.Filter = [&](const SimDatagram& d) {
        const bool confirmation = d.from == bob.Index() && d.to == ann.Index() && ReadU16(d.bytes, 1) == cmdConfirm &&
                                  ReadU16(d.bytes, 5) == cmdPrivate;
        return !(confirmation && dropped++ < 3);
    };
    EXPECT_TRUE(ann.Engine().SendPrivate("bob", "second", bob.Address()));
    lan.RunFor(15'000);
    return result;
}

TEST(Hostile, a_sweep_of_forged_confirmations_leaves_each_message_shown_once) {
    const struct {
        const char* name;
        std::string source, nick;
    } cases[] = {
        {"from an address nobody has", "192.0.2.200", "ghost"},
        {"from the recipient's own address", AddressOf(1), "bob"},
    };
    for (const auto& c : cases) {
        Sweep all;
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            const Sweep run = RunConfirmationSweep(seed, c.source, c.nick);
            EXPECT_EQ(run.shownFirst, 1) << c.name << ", seed " << seed;
            EXPECT_EQ(run.shownSecond, 1) << c.name << ", seed " << seed;
            EXPECT_EQ(run.confirmed, 2) << c.name << ", seed " << seed;
            all.shownFirst += run.shownFirst;
            all.shownSecond += run.shownSecond;
            all.confirmed += run.confirmed;
        }
        std::printf("confirmation sweep %s, 6 runs: first shown=%d second shown=%d confirmed=%d\n", c.name,
                    all.shownFirst, all.shownSecond, all.confirmed);
    }
}

// What hostile datagrams make a whole LAN send. Each row starts a LAN of
// peers that know each other, lets it settle, then the forger's datagrams
// arrive; the row counts every datagram the peers send while the run lasts,
// less what the same LAN sends in the same time without the forger.
TEST(Hostile, datagrams_out_on_a_lan_per_forged_input_stay_within_bounds) {
    enum class Sender { Unknown, Known };
    struct Row {
        const char* name;
        uint16_t code;
        Sender sender;
        bool broadcast;
        int peers;
        int64_t runMs;
        std::size_t bound;
        // The forger's part: sends its datagrams (source, destination) into the LAN.
        std::function<void(SimLan&, const std::string& source, const std::string& nick, const std::string& to)> forge;
    };
    auto once = [](std::function<std::string(const std::string& nick)> bytes) {
        return [bytes](SimLan& lan, const std::string& source, const std::string& nick, const std::string& to) {
            lan.Forge(source, to, bytes(nick));
        };
    };
    auto emptyNickList = once([](const std::string& nick) { return Datagram(cmdNickList, 1, "", {nick}); });
    auto hundredNames = once([](const std::string& nick) {
        std::vector<std::string> fields{nick};
        for (int i = 0; i < 100; ++i) fields.push_back("ghost" + std::to_string(i));
        return Datagram(cmdNickList, 1, "", fields);
    });
    // 4,000 announces from 4,000 addresses, half of them a tick after the
    // other half; the run lasts until they would all have been dropped.
    auto announceFlood = [](SimLan& lan, const std::string&, const std::string&, const std::string& to) {
        for (int i = 0; i < 4000; ++i) {
            if (i == 2000) lan.RunFor(30'000);
            lan.Forge(ForgedAddress(i), to,
                      Datagram(cmdAnnounce, 1, U32(0) + U32(1'750'000'000), {"f" + std::to_string(i), "1", "", "Main"}));
        }
    };
    const Row rows[] = {
        // From an unknown sender: only a question about it, which one peer asks for all.
        {"empty nick list", cmdNickList, Sender::Unknown, true, 60, 5'000, 2, emptyNickList},
        {"empty nick list", cmdNickList, Sender::Known, true, 60, 5'000, 12, emptyNickList},
        {"empty nick list", cmdNickList, Sender::Known, false, 60, 5'000, 6, emptyNickList},
        {"nick list of 100 unknown names", cmdNickList, Sender::Unknown, true, 60, 5'000, 2, hundredNames},
        {"nick list of 100 unknown names", cmdNickList, Sender::Known, true, 60, 5'000, 12, hundredNames},
        // Announces coming together share a confirmation, a few a second
        // from each peer; no storm of questions comes on top.
        {"4,000 announces from new addresses", cmdAnnounce, Sender::Unknown, true, 10, 260'000, 400, announceFlood},
    };
    for (const Row& row : rows) {
        auto run = [&](bool attacked) {
            SimLan lan(77);
            for (int i = 0; i < row.peers; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
            // Short rows start before the first announce tick, when the LAN is quiet.
            lan.RunFor(row.runMs > 10'000 ? 60'000 : 5'000);
            const std::size_t before = lan.SentInAll();
            const int64_t start = lan.Now();
            if (attacked) {
                const bool known = row.sender == Sender::Known;
                row.forge(lan, known ? AddressOf(1) : "192.0.2.250", known ? NickOf(1) : "nobody",
                          row.broadcast ? "255.255.255.255" : AddressOf(0));
            }
            lan.RunFor(row.runMs - (lan.Now() - start));
            return lan.SentInAll() - before;
        };
        const std::size_t attacked = run(true), quiet = run(false);
        const std::size_t out = attacked > quiet ? attacked - quiet : 0;
        std::printf("hostile: code %d, %s sender, %s, %d peers: %s: out=%zu (quiet LAN %zu)\n", row.code,
                    row.sender == Sender::Known ? "known" : "forged", row.broadcast ? "broadcast" : "unicast",
                    row.peers, row.name, out, quiet);
        EXPECT_LE(out, row.bound) << row.name;
    }
}

} // namespace
} // namespace kelvo::sim
