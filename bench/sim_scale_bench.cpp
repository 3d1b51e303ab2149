// Whole LANs of engines on the simulated LAN of the tests, on its virtual
// clock: how long a big LAN takes until every peer knows every other, and
// what an idle big LAN sends.
//
// - converge: 300 peers start within 2 s (each at a random moment, in the
//   order of the program's start-up: nick, status twice, announce); every
//   datagram is lost with 1 % on its way to each receiver. The virtual
//   seconds from the first start until every table holds all 300 peers, for
//   three seeds; the figure is the slowest. Target: at most 10 s.
// - idle: 600 peers start the same way without loss; once every table is
//   full and 5 virtual minutes have passed, the datagrams sent in the next
//   10 virtual minutes, per peer and minute. Target: at most 1.5.
// Both also print the datagrams of the start-up per peer (until every table
// is full) and the deliveries (datagrams handed to an engine).
//
// Nothing here is timed on the machine's clock; the figures are counts and
// virtual times, the same on every run.
// Last line: sim_scale: converge300_loss1_s=X idle600_per_peer_min=Y
//
// SIM_SCALE_CONVERGE_PEERS and SIM_SCALE_IDLE_PEERS change the sizes for a
// quicker look, SIM_SCALE_SEEDS the number of start-ups measured;
// SIM_SCALE_SHOW_MISSING=1 names the peers a table still lacks after 10 s.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/sim_peers.h"

namespace kelvo::sim {
namespace {

std::string NickOf(int i) { return "peer" + std::to_string(i); }
std::string AddressOf(int i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); }

// Datagrams sent by all hosts from the index `from` on in each host's
// list, by command code: "code:count ...".
std::string ByCode(SimLan& lan, const std::vector<std::size_t>& from) {
    std::map<uint16_t, std::size_t> counts;
    for (int i = 0; i < lan.HostCount(); ++i) {
        const auto& sent = lan.Host(i).Sent;
        for (std::size_t k = i < static_cast<int>(from.size()) ? from[i] : 0; k < sent.size(); ++k)
            ++counts[ReadU16(sent[k].second, 1)];
    }
    std::string text;
    for (const auto& [code, count] : counts) text += " " + std::to_string(code) + ":" + std::to_string(count);
    return text;
}

std::vector<std::size_t> SentSoFar(SimLan& lan) {
    std::vector<std::size_t> sizes;
    for (int i = 0; i < lan.HostCount(); ++i) sizes.push_back(lan.Host(i).Sent.size());
    return sizes;
}

int FromEnvironment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 1 ? std::atoi(v) : fallback;
}

struct StartUp {
    double convergedS = -1; // -1: not within the limit
    std::size_t sent = 0;   // datagrams sent until then, by all peers
    uint64_t delivered = 0;
};

// The LAN's peers start at random moments within `spreadMs`; runs until
// every table holds every peer, or `limitMs` after the first start.
StartUp Start(SimLan& lan, int peers, double loss, int64_t spreadMs, int64_t limitMs, uint64_t seed,
              uint64_t& delivered) {
    // A host joins the LAN when its peer starts: it hears nothing before.
    std::mt19937_64 pick(seed);
    std::vector<std::pair<int64_t, int>> starts;
    for (int i = 0; i < peers; ++i)
        starts.push_back({static_cast<int64_t>(pick() % static_cast<uint64_t>(spreadMs + 1)), i});
    std::sort(starts.begin(), starts.end());
    lan.Filter = [&delivered](const SimDatagram&) {
        ++delivered;
        return true;
    };
    const int64_t first = lan.Now();
    for (const auto& [at, i] : starts) {
        lan.RunFor(first + at - lan.Now());
        SimHost& h = lan.AddHost(AddressOf(i));
        h.LossTo = loss;
        StartPeer(h, NickOf(i));
    }
    auto full = [&] {
        for (int i = 0; i < peers; ++i)
            if (lan.Host(i).Engine().Peers().UserCount() < peers) return false;
        return true;
    };
    // Looking at every table after each event would cost more than the
    // LAN itself: it is looked at every 100 virtual ms.
    StartUp result;
    bool shown = false;
    while (!full()) {
        if (lan.Now() - first >= limitMs) return result;
        if (std::getenv("SIM_SCALE_SHOW_MISSING") && !shown && lan.Now() - first >= 10000) {
            shown = true;
            for (int k = 0; k < peers; ++k) {
                const auto& t = lan.Host(k).Engine().Peers();
                for (int j = 0; j < peers; ++j)
                    if (t.FindUser("", lan.Host(j).Address()) < 0)
                        std::fprintf(stderr, "after 10 s %s lacks %s\n", lan.Host(k).Engine().OwnNick().c_str(),
                                     lan.Host(j).Engine().OwnNick().c_str());
            }
        }
        lan.RunFor(100);
    }
    result.convergedS = static_cast<double>(lan.Now() - first) / 1000.0;
    result.sent = lan.SentInAll();
    result.delivered = delivered;
    return result;
}

} // namespace
} // namespace kelvo::sim

int main() {
    using namespace kelvo::sim;
    const int convergePeers = FromEnvironment("SIM_SCALE_CONVERGE_PEERS", 300);
    const int idlePeers = FromEnvironment("SIM_SCALE_IDLE_PEERS", 600);
    constexpr int64_t kSpreadMs = 2000;
    constexpr int64_t kLimitMs = 300'000;

    double slowest = 0;
    bool allConverged = true;
    const int seeds = FromEnvironment("SIM_SCALE_SEEDS", 3);
    for (uint64_t seed = 1; seed <= static_cast<uint64_t>(seeds); ++seed) {
        SimLan lan(seed);
        uint64_t delivered = 0;
        const StartUp s = Start(lan, convergePeers, 0.01, kSpreadMs, kLimitMs, seed, delivered);
        if (s.convergedS < 0) {
            allConverged = false;
            std::printf("converge: %d peers, 1 %% loss, seed %llu: not every table full within %lld s\n",
                        convergePeers, static_cast<unsigned long long>(seed),
                        static_cast<long long>(kLimitMs / 1000));
            continue;
        }
        slowest = std::max(slowest, s.convergedS);
        std::printf("converge: %d peers, 1 %% loss, seed %llu: every table full after %.1f s; "
                    "sent per peer %.1f, deliveries %llu; by code%s\n",
                    convergePeers, static_cast<unsigned long long>(seed), s.convergedS,
                    static_cast<double>(s.sent) / convergePeers, static_cast<unsigned long long>(s.delivered),
                    ByCode(lan, {}).c_str());
    }

    double idlePerPeerMin = -1;
    {
        SimLan lan(7);
        uint64_t delivered = 0;
        const StartUp s = Start(lan, idlePeers, 0, kSpreadMs, kLimitMs, 7, delivered);
        if (s.convergedS < 0) {
            std::printf("idle: %d peers: not every table full within %lld s\n", idlePeers,
                        static_cast<long long>(kLimitMs / 1000));
        } else {
            std::printf("idle: %d peers: every table full after %.1f s; sent per peer %.1f, deliveries %llu\n",
                        idlePeers, s.convergedS, static_cast<double>(s.sent) / idlePeers,
                        static_cast<unsigned long long>(s.delivered));
            lan.RunFor(5 * 60'000);
            const std::size_t before = lan.SentInAll();
            const std::vector<std::size_t> each = SentSoFar(lan);
            const uint64_t deliveredBefore = delivered;
            constexpr int kMinutes = 10;
            lan.RunFor(kMinutes * 60'000);
            idlePerPeerMin = static_cast<double>(lan.SentInAll() - before) / idlePeers / kMinutes;
            int full = 0;
            for (int i = 0; i < idlePeers; ++i) full += lan.Host(i).Engine().Peers().UserCount() == idlePeers;
            std::printf("idle: %d peers, %d idle minutes: sent per peer and minute %.2f, deliveries per minute "
                        "%llu, tables still full %d; by code%s\n",
                        idlePeers, kMinutes, idlePerPeerMin,
                        static_cast<unsigned long long>((delivered - deliveredBefore) / kMinutes), full,
                        ByCode(lan, each).c_str());
        }
    }
    std::printf("targets: converge%d_loss1_s <= 10 (slowest of %d seeds), idle%d_per_peer_min <= 1.5\n",
                convergePeers, seeds, idlePeers);
    char converged[32] = "none";
    if (allConverged) std::snprintf(converged, sizeof converged, "%.1f", slowest);
    char idle[32] = "none";
    if (idlePerPeerMin >= 0) std::snprintf(idle, sizeof idle, "%.2f", idlePerPeerMin);
    std::printf("sim_scale: converge%d_loss1_s=%s idle%d_per_peer_min=%s\n", convergePeers, converged, idlePeers,
                idle);
    return 0;
}
