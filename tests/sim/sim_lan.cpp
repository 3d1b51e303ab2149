/*
 * Drives a group of protocol engines through one virtual time line, with no real sockets or
 * sleeping. A host's send is expanded into one queued datagram per receiving host, with loss,
 * duplication and delay drawn when it is queued. Step then takes the earliest delivery or engine
 * timer, moves the clock to it, feeds the engine and hands on its events, which may queue more
 * datagrams. Draws come from generators seeded by the LAN's seed, so their order is part of a
 * run's outcome.
 */
#include "sim_lan.h"

#include <limits>

namespace kelvo::sim {

namespace {
constexpr uint16_t kPort = 8177;
constexpr std::size_t kReceiveLimit = 2048; // what a real receiver reads
} // namespace

SimHost::SimHost(SimLan& lan, int index, std::string address, int64_t clockOffsetMs,
                 uint64_t seed, std::deque<uint32_t> scriptedDraws)
    : ClockOffsetMs(clockOffsetMs), ScriptedDraws(std::move(scriptedDraws)), lan_(lan),
      index_(index), address_(std::move(address)), random_(seed) {}

SimHost::~SimHost() = default;

// The datagram goes into Sent once, however many hosts it reaches and even if every copy is lost;
// true therefore means handed over, not delivered. A refused send leaves no trace in Sent.
bool SimHost::SendDatagram(const std::string& address, uint16_t, std::string_view bytes) {
    if (vanished_ || SendFails) return false;
    Sent.emplace_back(address, std::string(bytes));
    lan_.Enqueue(index_, address, bytes);
    return true;
}

bool SimHost::Listen(uint16_t) {
    if (ListenFails) return false;
    listening_ = true;
    return true;
}

void SimHost::StopListening() { listening_ = false; }

int64_t SimHost::LocalMillis() const { return lan_.Now() + ClockOffsetMs; }

// Each host's monotonic clock has an origin of its own, far from any wall
// time, so that an engine mixing the two clocks fails visibly.
int64_t SimHost::MonotonicMillis() const { return lan_.Now() - lan_.start_ + (index_ + 1) * 1'000'000'000LL; }

void SimHost::TakeEvents() {
    // A copy: a session that shuts down while it takes the events drops it.
    if (auto after = AfterInput) {
        after();
        return;
    }
    while (auto event = engine_->PollEvent())
        if (OnEvent) OnEvent(*event);
}

// A bound of 0 yields 0 without using up a scripted draw. A scripted 7 with bound 5 gives 2.
uint32_t SimHost::Below(uint32_t bound) {
    if (bound == 0) return 0;
    if (!ScriptedDraws.empty()) {
        uint32_t v = ScriptedDraws.front();
        ScriptedDraws.pop_front();
        return v % bound;
    }
    return static_cast<uint32_t>(random_() % bound);
}

SimLan::SimLan(uint64_t seed, int64_t startMillis) : now_(startMillis), start_(startMillis), random_(seed) {}

SimLan::~SimLan() = default;

SimHost& SimLan::AddHost(const std::string& address, int64_t clockOffsetMs,
                         std::deque<uint32_t> scriptedDraws) {
    const int index = HostCount();
    auto host = std::make_unique<SimHost>(*this, index, address, clockOffsetMs,
                                          random_(), std::move(scriptedDraws));
    // The engine is given the host as its port and clock, so the host has to exist first.
    host->engine_ = std::make_unique<ProtocolEngine>(kPort, *host, *host, host->Now());
    hosts_.push_back(std::move(host));
    RefreshTimer(*hosts_.back());
    return *hosts_.back();
}

SimHost* SimLan::HostByAddress(const std::string& address) {
    for (auto& h : hosts_)
        if (h->Address() == address) return h.get();
    return nullptr;
}

// A chance of 0 takes no draw, so a fault that is switched off does not shift the random sequence
// of the others.
bool SimLan::Chance(double p) {
    return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p;
}

void SimLan::AddSegment(const std::string& subnet) {
    if (const auto net = ParseSubnet(subnet)) segments_.push_back(*net);
}

// The first matching segment wins. The result is -1 for an address that does not parse or lies in
// no segment.
int SimLan::SegmentOf(const std::string& address) const {
    const std::optional<uint32_t> a = ParseIpv4(address);
    for (std::size_t i = 0; a && i < segments_.size(); ++i)
        if (segments_[i].Contains(*a)) return static_cast<int>(i);
    return -1;
}

// A broadcast reaches every host of the segment, the sender included (its
// own copy never leaves the machine, so it is never lost); a unicast to an
// address nobody has goes nowhere, as UDP does.
bool SimLan::Reaches(const std::string& destination, int fromSegment, const SimHost& host, bool& crosses) const {
    crosses = false;
    if (segments_.empty()) return destination == "255.255.255.255" || destination == host.Address();
    const int segment = SegmentOf(host.Address());
    if (destination == "255.255.255.255") return segment >= 0 && segment == fromSegment;
    const bool directed = segment >= 0 && destination == Ipv4Text(segments_[segment].Broadcast());
    if (destination != host.Address() && !directed) return false;
    crosses = segment != fromSegment;
    return true;
}

void SimLan::Enqueue(int from, const std::string& destination, std::string_view bytes) {
    const int fromSegment = SegmentOf(hosts_[from]->Address());
    for (auto& h : hosts_) {
        bool crosses = false;
        if (!Reaches(destination, fromSegment, *h, crosses)) continue;
        // Routed goes up before the loss is drawn, so it includes datagrams the router then loses.
        // It counts per receiving host: a directed broadcast to three hosts adds 3.
        if (crosses && (++Routed, Chance(RouterLoss))) continue;
        SimDatagram d{from, h->Index(), destination, std::string(bytes)};
        const bool self = h->Index() == from;
        // Each copy draws its own loss and delay in Schedule, so either one can be lost or arrive
        // first.
        if (!self && Chance(Duplication)) Schedule(d, false);
        Schedule(std::move(d), self);
    }
}

// Sender index -1 means no LossFrom applies and no host's Sent grows. Duplication and router loss
// are skipped too, but the receiver's LossTo still counts.
void SimLan::Forge(const std::string& source, const std::string& destination, std::string_view bytes) {
    const int fromSegment = SegmentOf(source);
    for (auto& h : hosts_) {
        bool crosses = false;
        if (!Reaches(destination, fromSegment, *h, crosses)) continue;
        Schedule(SimDatagram{-1, h->Index(), destination, std::string(bytes), source}, false);
    }
}

std::size_t SimLan::SentInAll() const {
    std::size_t sent = 0;
    for (const auto& h : hosts_) sent += h->Sent.size();
    return sent;
}

void SimLan::Schedule(SimDatagram datagram, bool lossless) {
    const bool lostFrom = datagram.from >= 0 && Chance(hosts_[datagram.from]->LossFrom);
    // The two losses are independent: with both at 0.33, about 0.67 * 0.67 = 45% of the copies get
    // through.
    if (!lossless && (lostFrom || Chance(hosts_[datagram.to]->LossTo))) return;
    int64_t delay = DelayMs;
    if (ExtraDelayMs > 0) delay += std::uniform_int_distribution<int64_t>(0, ExtraDelayMs)(random_);
    // The sequence number keeps keys unique and delivers datagrams due at the same millisecond in
    // the order they were queued.
    queue_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(datagram));
}

std::optional<int64_t> SimLan::TimerDueOf(SimHost& host) {
    if (host.vanished_) return std::nullopt;
    const std::optional<int64_t> deadline = host.engine_->NextDeadline();
    if (!deadline) return std::nullopt;
    // Converts from the host's monotonic clock to LAN time. With the default start, host 0 begins
    // at 1,000,000,000, so its deadline 1,000,005,000 falls 5,000 ms after the start.
    return *deadline - (host.MonotonicMillis() - now_);
}

// timers_ and timerDue_ must change together: the old due time is the key needed to erase the
// host's entry.
void SimLan::RefreshTimer(SimHost& host) {
    const int i = host.Index();
    if (timerDue_.size() < hosts_.size()) timerDue_.resize(hosts_.size());
    const std::optional<int64_t> due = TimerDueOf(host);
    if (due == timerDue_[i]) return;
    if (timerDue_[i]) timers_.erase({*timerDue_[i], i});
    if (due) timers_.insert({*due, i});
    timerDue_[i] = due;
}

void SimLan::RefreshAllTimers() {
    for (auto& h : hosts_) RefreshTimer(*h);
}

// Returns false only when nothing is due by `until`; a dropped datagram or a stale timer entry
// still counts as a step.
bool SimLan::Step(int64_t until) {
    // The earliest due event: a delivery, or a running timer of a host that
    // is still there (deliveries first at equal times, then hosts in order).
    int64_t best = std::numeric_limits<int64_t>::max();
    SimHost* timerHost = nullptr;
    if (!queue_.empty()) best = queue_.begin()->first.first;
    if (!timers_.empty() && timers_.begin()->first < best) {
        best = timers_.begin()->first;
        timerHost = hosts_[timers_.begin()->second].get();
    }
    if (best > until) return false;
    // A deadline already past fires at the current time; the clock never runs backwards here.
    if (best > now_) now_ = best;
    if (timerHost) {
        // An entry gone stale (the host vanished, or a command moved its
        // deadline during another host's event) is read again first.
        if (TimerDueOf(*timerHost) != timerDue_[timerHost->Index()]) {
            RefreshTimer(*timerHost);
            return true;
        }
        timerHost->engine_->HandleTimeout(timerHost->Now());
        timerHost->TakeEvents();
        RefreshTimer(*timerHost);
        return true;
    }
    // Taking the node out first keeps the datagram alive while the engine's replies are inserted
    // into the queue.
    auto node = queue_.extract(queue_.begin());
    SimDatagram& d = node.mapped();
    SimHost& to = *hosts_[d.to];
    // Checked on arrival, so datagrams already in flight to a host that vanishes are dropped,
    // without Filter seeing them.
    if (to.vanished_ || !to.listening_) return true;
    if (Filter && !Filter(d)) return true;
    const std::string_view received = std::string_view(d.bytes).substr(0, kReceiveLimit);
    const std::string& source = d.from >= 0 ? hosts_[d.from]->Address() : d.source;
    to.engine_->HandleDatagram(received, source, to.Now());
    to.TakeEvents();
    RefreshTimer(to);
    return true;
}

void SimLan::RunFor(int64_t ms) {
    const int64_t end = now_ + ms;
    RefreshAllTimers();
    while (Step(end)) {
    }
    // Events due exactly at the end have run by now; the clock still moves on through any quiet
    // remainder.
    now_ = end;
}

// done() is tested before each step, so a condition that already holds costs no time, and on
// success the clock stays at the last event handled.
bool SimLan::RunUntil(const std::function<bool()>& done, int64_t limitMs) {
    const int64_t end = now_ + limitMs;
    RefreshAllTimers();
    while (!done()) {
        if (!Step(end)) {
            now_ = end;
            return done();
        }
    }
    return true;
}

} // namespace kelvo::sim
