#pragma once
// A simulated LAN for tests: several hosts, each with its own address, its
// own engine and its own clocks on one virtual time line (a wall clock with
// its own offset, which a test may step, and a monotonic clock with its own
// origin, which runs on regardless), joined by a
// datagram queue whose loss, duplication, delay and reordering the test
// controls (all drawn from one seeded generator). Nothing sleeps: RunFor and
// RunUntil jump the clock to the next delivery or timer deadline and fire it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/Ports.h"
#include "net/ProtocolEngine.h"
#include "net/Subnet.h"

namespace kelvo::sim {

class SimLan;

// One datagram on its way to one receiver.
struct SimDatagram {
    int from = -1;           // sending host's index; -1 for a forged datagram
    int to = -1;             // receiving host's index
    std::string destination; // the address text it was sent to
    std::string bytes;
    std::string source;      // the source address of a forged datagram
};

class SimHost : public DatagramPort, public Clock, public RandomSource {
public:
    SimHost(SimLan& lan, int index, std::string address, int64_t clockOffsetMs, uint64_t seed,
            std::deque<uint32_t> scriptedDraws);
    ~SimHost() override;

    bool SendDatagram(const std::string& address, uint16_t port, std::string_view bytes) override;
    bool Listen(uint16_t port) override;
    void StopListening() override;
    int64_t LocalMillis() const override;
    int64_t MonotonicMillis() const override;
    // The wall clock jumps (summer time, a correction); time runs on.
    void StepWallClock(int64_t ms) { ClockOffsetMs += ms; }
    // Scripted draws come first (each taken modulo the bound), then the
    // host's own seeded generator.
    uint32_t Below(uint32_t bound) override;

    ProtocolEngine& Engine() { return *engine_; }
    // After each input the host hands the engine's events to OnEvent, in
    // order; a chat session on the host sets AfterInput and takes them
    // itself.
    std::function<void(const EngineEvent&)> OnEvent;
    std::function<void()> AfterInput;
    void TakeEvents();
    int Index() const { return index_; }
    const std::string& Address() const { return address_; }
    bool Listening() const { return listening_; }
    // A machine that is switched off: deaf, silent, its timers never fire.
    void Vanish() { vanished_ = true; }
    bool Vanished() const { return vanished_; }

    int64_t ClockOffsetMs = 0;
    double LossTo = 0;   // chance that a datagram to this host is lost
    double LossFrom = 0; // chance that a datagram from this host is lost
    bool SendFails = false;
    bool ListenFails = false;
    std::deque<uint32_t> ScriptedDraws;
    // Every datagram this host handed to the network: destination text, bytes.
    std::vector<std::pair<std::string, std::string>> Sent;

private:
    friend class SimLan;
    SimLan& lan_;
    int index_;
    std::string address_;
    bool listening_ = false;
    bool vanished_ = false;
    std::mt19937_64 random_;
    std::unique_ptr<ProtocolEngine> engine_; // last: destroyed first, while the host still stands
};

class SimLan {
public:
    // The virtual clock starts at startMillis (a wall-clock time in ms).
    explicit SimLan(uint64_t seed = 1, int64_t startMillis = 1'750'000'000'000);
    ~SimLan();
    SimLan(const SimLan&) = delete;
    SimLan& operator=(const SimLan&) = delete;

    // Creates the host with its engine; the engine listens at once.
    SimHost& AddHost(const std::string& address, int64_t clockOffsetMs = 0,
                     std::deque<uint32_t> scriptedDraws = {});
    SimHost& Host(int index) { return *hosts_.at(index); }
    int HostCount() const { return static_cast<int>(hosts_.size()); }
    SimHost* HostByAddress(const std::string& address);

    int64_t Now() const { return now_; }
    void RunFor(int64_t ms);
    // Runs until done() holds or limitMs have passed; returns done().
    bool RunUntil(const std::function<bool()>& done, int64_t limitMs);
    std::size_t InFlight() const { return queue_.size(); }
    // A datagram with a forged source address, as anyone on the LAN can send
    // with a raw socket: it reaches the hosts a datagram to `destination`
    // reaches, and their engines take it as coming from `source`.
    void Forge(const std::string& source, const std::string& destination, std::string_view bytes);
    // Datagrams all hosts have handed to the network so far.
    std::size_t SentInAll() const;

    // Faults, drawn from the LAN's seeded generator.
    double Duplication = 0;    // chance of a second copy
    int64_t DelayMs = 1;       // every delivery takes at least this long
    int64_t ExtraDelayMs = 0;  // plus a random 0..ExtraDelayMs, which reorders
    // Seen before each delivery; false drops that copy.
    std::function<bool(const SimDatagram&)> Filter;

    // Segments joined by one router (none: every host on one segment). The
    // broadcast 255.255.255.255 stays on the sender's segment; a datagram to
    // a host's address or to its segment's directed broadcast crosses the
    // router, which forwards directed broadcasts, and is lost there with
    // RouterLoss.
    void AddSegment(const std::string& subnet);
    double RouterLoss = 0;
    // Datagrams that crossed the router so far.
    std::size_t Routed = 0;

private:
    friend class SimHost;
    void Enqueue(int from, const std::string& destination, std::string_view bytes);
    // Whether a datagram to `destination` from segment `fromSegment` reaches
    // the host; `crosses`: through the router.
    bool Reaches(const std::string& destination, int fromSegment, const SimHost& host, bool& crosses) const;
    int SegmentOf(const std::string& address) const;
    void Schedule(SimDatagram datagram, bool lossless);
    bool Chance(double p);
    // Fires the next event if it is due at or before `until`.
    bool Step(int64_t until);
    // When the host's next timer is due on the LAN's time line; nothing
    // while its timers stand still or it has vanished.
    std::optional<int64_t> TimerDueOf(SimHost& host);
    // The hosts' timers by due time. Only the host that handled an event
    // can move its own deadline, so after each event only its entry is
    // read again; commands a test gives between runs are caught by reading
    // every host when a run begins.
    void RefreshTimer(SimHost& host);
    void RefreshAllTimers();

    std::vector<std::unique_ptr<SimHost>> hosts_;
    std::vector<Subnet> segments_;
    std::map<std::pair<int64_t, uint64_t>, SimDatagram> queue_;
    std::set<std::pair<int64_t, int>> timers_; // (due, host index)
    std::vector<std::optional<int64_t>> timerDue_; // per host, as entered in timers_
    uint64_t sequence_ = 0;
    int64_t now_;
    const int64_t start_;
    std::mt19937_64 random_;
};

} // namespace kelvo::sim
