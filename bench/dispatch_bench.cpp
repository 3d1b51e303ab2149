// Dispatch of a chat line (code 14) from a known peer, with 10 and with
// 1,000 peers in the table, against a floor measured in the same run:
// splitting the same datagram into its field list.
//
// The sender is the LAST entry of the table, so a look-up that walks the
// table pays for every entry in front of it; with 10 and 1,000 peers the
// comparison then shows what the table size costs.
//
// Targets: 10 peers <= 3x the floor; 1,000 peers <= 2x 10 peers.
// Ratios are of CPU time per call, so other load on the machine does not
// tilt them. Last line: "dispatch: ratio_floor=X ratio_1000=Y".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench/RatioReporter.h"
#include "net/Datagram.h"
#include "net/ProtocolEngine.h"

namespace kelvo {
namespace {

// The clock stands still: no timer comes due and no peer falls silent.
constexpr Instant kNow{1'750'000'000'000, 5'000'000};

class QuietPort : public DatagramPort {
public:
    bool SendDatagram(const std::string&, uint16_t, std::string_view) override { return true; }
    bool Listen(uint16_t) override { return true; }
    void StopListening() override {}
};

class ZeroRandom : public RandomSource {
public:
    uint32_t Below(uint32_t) override { return 0; }
};

std::string PeerAddress(int i) { return "198.18." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); }
std::string PeerNick(int i) { return "peer" + std::to_string(i); }

// The datagram that puts a peer into the table: its nick, taken from no
// nick before.
std::string Arrival(const std::string& nick) {
    std::string d = BuildHeader(cmdNick, 1);
    d.append(NumericBlockSize(cmdNick), '\0');
    d += EncodeFields({"", nick});
    return d;
}

// Datagrams a peer sends: chat lines to Main, numbered 1, 2, ... so none
// is a repeat of the one before.
std::vector<std::string> ChatLines(const std::string& nick, int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
        std::string d = BuildHeader(cmdChatLine, static_cast<uint16_t>(n));
        d += EncodeFields({nick, "Main", "a line of chat as people type it, with a smile :)"});
        lines.push_back(std::move(d));
    }
    return lines;
}

constexpr int kRing = 4096;

struct Table {
    QuietPort port;
    ZeroRandom random;
    std::unique_ptr<ProtocolEngine> engine;
    std::string senderAddress;
    std::vector<std::string> datagrams;
    uint64_t shown = 0;

    explicit Table(int peers) {
        engine = std::make_unique<ProtocolEngine>(8177, port, random, kNow);
        engine->SetOwnAddress("198.18.255.1");
        engine->SetBroadcastAddress("198.18.255.255");
        engine->SetNick("me");
        for (int i = 0; i < peers; ++i) engine->HandleDatagram(Arrival(PeerNick(i)), PeerAddress(i), kNow);
        TakeEvents();
        senderAddress = PeerAddress(peers - 1);
        datagrams = ChatLines(PeerNick(peers - 1), kRing);
    }
    // The events the engine queued, taken as the window takes them.
    void TakeEvents() {
        while (std::optional<EngineEvent> event = engine->PollEvent())
            shown += std::holds_alternative<ChatLineReceived>(*event);
    }
};

void DispatchWithPeers(benchmark::State& state) {
    Table table(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        table.engine->HandleDatagram(table.datagrams[i], table.senderAddress, kNow);
        table.TakeEvents();
        i = (i + 1) % kRing;
    }
    if (table.shown == 0) state.SkipWithError("no chat line was shown");
    if (table.engine->Peers().UserCount() != state.range(0)) state.SkipWithError("the table changed size");
}
BENCHMARK(DispatchWithPeers)->Arg(10)->Arg(1000);

void SplitFieldsFloor(benchmark::State& state) {
    const std::vector<std::string> datagrams = ChatLines(PeerNick(9), kRing);
    size_t i = 0;
    for (auto _ : state) {
        Fields fields = SplitFields(datagrams[i], FieldOffset(cmdChatLine));
        benchmark::DoNotOptimize(fields);
        i = (i + 1) % kRing;
    }
}
BENCHMARK(SplitFieldsFloor);

} // namespace
} // namespace kelvo

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.nanos["SplitFieldsFloor"];
    const double ten = reporter.nanos["DispatchWithPeers/10"];
    const double thousand = reporter.nanos["DispatchWithPeers/1000"];
    if (floor <= 0 || ten <= 0 || thousand <= 0) {
        std::printf("dispatch: a run is missing\n");
        return 1;
    }
    std::printf("sender at the last of the table's positions; targets: ratio_floor <= 3, ratio_1000 <= 2\n");
    std::printf("dispatch: ratio_floor=%.2f ratio_1000=%.2f\n", ten / floor, thousand / ten);
    return 0;
}
