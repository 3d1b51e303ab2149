// The user list under a burst: a peer table of 1,000 entries in which all
// 1,000 peers change, half their nick (a table change, which asks for a
// rebuild) and half their status (an icon changed in place), in one pass of
// the event loop. The list's whole cost for the burst, the coalesced
// rebuild included, is set against one rebuild of the 1,000 entries
// measured in the same run. For comparison, the same burst with a rebuild
// per table change, as an uncoalesced list would do it.
//
// The table is a chat session's own, on one host of the simulated LAN,
// and every change is a status datagram handed to its engine: under a new
// nick from a known address (the entry takes the nick in place), or with a
// new status. The list takes the session's events as the window does. The
// list here is the model without its widget; a widget-level run belongs
// with the window.
//
// Target: burst_ratio <= 3. Ratios are of CPU time per iteration.
// Last line: "userlist: burst_ratio=X".

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench/RatioReporter.h"
#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/RebuildCoalescer.h"
#include "chat/Settings.h"
#include "chat/UserListModel.h"
#include "net/Datagram.h"
#include "net/ProtocolEngine.h"
#include "platform/cp1251.h"
#include "sim/sim_session.h"

namespace kelvo {
namespace {

constexpr int kPeers = 1000;

std::string PeerAddress(int i) { return "198.18." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); }

// Nicks as a LAN has them: Latin and Cyrillic, either case, digits.
std::string PeerNick(int i, int round) {
    static const char* stems[] = {"alex", "Boris", "маша", "Dima", "олег", "Kate", "Сергей", "zed"};
    std::string nick = Utf8ToCp1251(stems[i % 8]) + std::to_string(i);
    if (round % 2) nick += "_";
    return nick;
}

// A peer's status datagram: its nick and status, no words.
std::string StatusDatagram(const std::string& nick, PeerStatus status) {
    std::string d = BuildHeader(cmdStatus, 1);
    d.append(NumericBlockSize(cmdStatus), '\0');
    d += EncodeFields({nick, std::string(1, StatusCode(status)), ""});
    return d;
}

struct Lan {
    sim::SimLan lan;
    sim::SimSessionHost host{lan.AddHost("198.18.255.1")};
    ChatSession session{host};
    UserListModel list;
    int rebuilds = 0;
    bool coalesce = true;
    RebuildCoalescer coalescer{[this] {
        ++rebuilds;
        list.RebuildUserList(session.Peers());
    }};
    bool listening = false; // the list takes no events while the table fills
    int round = 0;

    Lan() {
        SettingsInputs inputs;
        inputs.LocalUserName = "me";
        session.OnEvent = [this](const EngineEvent& event) {
            if (!listening) return;
            if (const auto* changed = std::get_if<PeerStatusChanged>(&event)) list.SetUserIcon(changed->Peer);
            if (!std::holds_alternative<PeersChanged>(event)) return;
            if (coalesce) {
                coalescer.Request();
            } else {
                ++rebuilds;
                list.RebuildUserList(session.Peers());
            }
        };
        session.CreateEngine();
        session.Start(ReadSettings(IniDocument(), inputs), MessageCatalogue());
        for (int i = 0; i < kPeers; ++i) Hear(i, StatusDatagram(PeerNick(i, 0), PeerStatus::Active));
        listening = true;
        list.RebuildUserList(session.Peers());
        for (int i = 0; i < list.Count(); i += 10) list.SetSelected(i, true);
    }

    // A datagram from peer i, handed to the engine as the host hands it one.
    void Hear(int i, const std::string& datagram) {
        sim::SimHost& own = host.Host();
        own.Engine().HandleDatagram(datagram, PeerAddress(i), own.Now());
        own.TakeEvents();
    }

    // Every peer changes once: even ones their nick, odd ones their status.
    void Burst() {
        ++round;
        const PeerStatus status = round % 2 ? PeerStatus::DoNotDisturb : PeerStatus::Active;
        for (int i = 0; i < kPeers; ++i) {
            if (i % 2 == 0) Hear(i, StatusDatagram(PeerNick(i, round), PeerStatus::Active));
            else Hear(i, StatusDatagram(PeerNick(i, 0), status));
        }
        QCoreApplication::processEvents();
    }
};

void OneRebuild(benchmark::State& state) {
    Lan lan;
    for (auto _ : state) lan.list.RebuildUserList(lan.session.Peers());
    if (lan.list.Count() != kPeers) state.SkipWithError("entries lost");
}
BENCHMARK(OneRebuild)->Unit(benchmark::kMillisecond);

void BurstCoalesced(benchmark::State& state) {
    Lan lan;
    int expected = 0;
    for (auto _ : state) {
        lan.Burst();
        ++expected;
    }
    if (lan.rebuilds != expected) state.SkipWithError("not one rebuild per burst");
    state.counters["rebuilds_per_burst"] = static_cast<double>(lan.rebuilds) / expected;
}
BENCHMARK(BurstCoalesced)->Unit(benchmark::kMillisecond);

void BurstUncoalesced(benchmark::State& state) {
    Lan lan;
    lan.coalesce = false;
    for (auto _ : state) lan.Burst();
}
BENCHMARK(BurstUncoalesced)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace kelvo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kelvo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double floor = reporter.nanos["OneRebuild"];
    const double burst = reporter.nanos["BurstCoalesced"];
    const double uncoalesced = reporter.nanos["BurstUncoalesced/iterations:2"];
    if (floor <= 0 || burst <= 0) {
        std::printf("userlist: a run is missing\n");
        return 1;
    }
    std::printf("1,000 peers, 500 nick and 500 status changes in one pass; target burst_ratio <= 3\n");
    if (uncoalesced > 0) std::printf("userlist: without coalescing the burst costs %.0f rebuilds\n", uncoalesced / floor);
    std::printf("userlist: burst_ratio=%.2f\n", burst / floor);
    return 0;
}
