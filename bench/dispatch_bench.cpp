// Dispatch of a chat line (code 14) from a known peer, with 10 and with
// 1,000 peers in the table, against a floor measured in the same run:
// splitting the same datagram into its field list.
//
// The sender is the LAST entry of the table, so a look-up that walks the
// table pays for every entry in front of it; with 10 and 1,000 peers the
// comparison then shows what the table size costs.
//
// Targets: 10 peers <= 3x the floor; 1,000 peers <= 2x 10 peers.
// Times are the thread's CPU time, so waiting for the processor while
// other programs run does not count. One round measures the floor, 10 and
// 1,000 peers one after the other, each for kCalls calls; the run repeats
// the round kRounds times and compares the medians, so that a moment of
// load (whose cache misses do count) tilts one round at most.
// Last line: "dispatch: ratio_floor=X ratio_1000=Y".

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

constexpr int kCalls = 200'000;
constexpr int kRounds = 9;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU nanoseconds per call, one value per round.
struct Figures {
    std::vector<double> floor, ten, thousand;
    std::string error;
} figures;

// Nanoseconds per dispatch of the table's chat lines, kCalls of them.
double TimeDispatch(Table& table) {
    const double start = CpuSeconds();
    for (int n = 0; n < kCalls; ++n) {
        table.engine->HandleDatagram(table.datagrams[static_cast<size_t>(n % kRing)], table.senderAddress, kNow);
        table.TakeEvents();
    }
    return (CpuSeconds() - start) * 1e9 / kCalls;
}

double TimeSplitFields(const std::vector<std::string>& datagrams) {
    const double start = CpuSeconds();
    for (int n = 0; n < kCalls; ++n) {
        Fields fields = SplitFields(datagrams[static_cast<size_t>(n % kRing)], FieldOffset(cmdChatLine));
        benchmark::DoNotOptimize(fields);
    }
    return (CpuSeconds() - start) * 1e9 / kCalls;
}

// One iteration is one round: the floor, 10 peers, 1,000 peers. The tables
// are built once; each round goes on with the next numbers of its lines
// (the ring of 4,096 numbers turns over, and a number far behind the last
// starts the sender's count afresh, as the engine takes it).
void DispatchRounds(benchmark::State& state) {
    static Table ten(10), thousand(1000);
    static const std::vector<std::string> floorLines = ChatLines(PeerNick(9), kRing);
    for (auto _ : state) {
        figures.floor.push_back(TimeSplitFields(floorLines));
        figures.ten.push_back(TimeDispatch(ten));
        figures.thousand.push_back(TimeDispatch(thousand));
    }
    if (ten.shown == 0 || thousand.shown == 0) figures.error = "no chat line was shown";
    if (ten.engine->Peers().UserCount() != 10 || thousand.engine->Peers().UserCount() != 1000)
        figures.error = "a table changed size";
    if (!figures.error.empty()) state.SkipWithError(figures.error.c_str());
}
BENCHMARK(DispatchRounds)->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvo

int main(int argc, char** argv) {
    using kelvo::figures;
    using kelvo::Median;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double floor = Median(figures.floor), ten = Median(figures.ten), thousand = Median(figures.thousand);
    if (!figures.error.empty() || floor <= 0 || ten <= 0 || thousand <= 0) {
        std::printf("dispatch: a run is missing%s%s\n", figures.error.empty() ? "" : ": ", figures.error.c_str());
        return 1;
    }
    auto spread = [](const std::vector<double>& v) {
        return std::to_string(static_cast<int>(*std::min_element(v.begin(), v.end()))) + ".." +
               std::to_string(static_cast<int>(*std::max_element(v.begin(), v.end())));
    };
    std::printf("dispatch: medians of %zu rounds of %d calls, CPU ns per call: floor=%.1f (%s) ten=%.1f (%s) "
                "thousand=%.1f (%s)\n",
                figures.ten.size(), kelvo::kCalls, floor, spread(figures.floor).c_str(), ten,
                spread(figures.ten).c_str(), thousand, spread(figures.thousand).c_str());
    std::printf("sender at the last of the table's positions; targets: ratio_floor <= 3, ratio_1000 <= 2\n");
    std::printf("dispatch: ratio_floor=%.2f ratio_1000=%.2f\n", ten / floor, thousand / ten);
    return 0;
}
