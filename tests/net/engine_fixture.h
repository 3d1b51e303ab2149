#pragma once
// A single engine on a recording port, a hand-set clock and scripted random
// draws: for tests that look at exactly what one engine sends and raises.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "net/Datagram.h"
#include "net/ProtocolEngine.h"

namespace kelvo::testing {

struct RecordingPort : DatagramPort {
    std::vector<std::pair<std::string, std::string>> sent; // destination, bytes
    bool listening = false;
    bool failSends = false;
    bool failListen = false;
    int listenCalls = 0;
    bool SendDatagram(const std::string& address, uint16_t, std::string_view bytes) override {
        if (failSends) return false;
        sent.emplace_back(address, std::string(bytes));
        return true;
    }
    bool Listen(uint16_t) override {
        ++listenCalls;
        if (failListen) return false;
        listening = true;
        return true;
    }
    void StopListening() override { listening = false; }
};

// One hand for both clocks (the simulated LAN steps them apart).
struct HandClock : Clock {
    int64_t ms = 1'750'000'000'000; // a whole second
    int64_t LocalMillis() const override { return ms; }
    int64_t MonotonicMillis() const override { return ms; }
    void AdvanceSeconds(int64_t s) { ms += s * 1000; }
};

// Draws from a script (each modulo the bound), then `fallback`.
struct ScriptedRandom : RandomSource {
    std::deque<uint32_t> script;
    uint32_t fallback = 0;
    std::vector<uint32_t> bounds; // every bound asked for
    uint32_t Below(uint32_t bound) override {
        bounds.push_back(bound);
        if (bound == 0) return 0;
        uint32_t v = fallback;
        if (!script.empty()) {
            v = script.front();
            script.pop_front();
        }
        return v % bound;
    }
};

// A datagram as a peer would send it.
inline std::string Datagram(uint16_t code, uint16_t number, const std::string& numeric,
                            const std::vector<std::string>& fields) {
    std::string d = BuildHeader(code, number) + numeric;
    for (const auto& f : fields) d += f + '\0';
    return d;
}

inline std::string U16(uint16_t v) {
    std::string s;
    AppendU16(s, v);
    return s;
}

inline std::string U32(uint32_t v) {
    std::string s;
    AppendU32(s, v);
    return s;
}

inline uint16_t CodeOf(const std::string& datagram) { return ReadU16(datagram, 1); }

class EngineTest : public ::testing::Test {
protected:
    static constexpr const char* kOwn = "10.0.0.1";
    static constexpr const char* kBroadcast = "10.0.0.255";

    explicit EngineTest(uint32_t jitter = 7) {
        random.script.push_back(jitter);
        engine = std::make_unique<ProtocolEngine>(8177, port, random, clock.Now());
        engine->SetOwnAddress(kOwn);
        engine->SetBroadcastAddress(kBroadcast);
        engine->SetNick("me");
        engine->SetStatus(PeerStatus::Active);
        port.sent.clear();
    }

    // A datagram arrives from `from` now.
    void Receive(const std::string& datagram, const std::string& from) {
        engine->HandleDatagram(datagram, from, clock.Now());
    }

    // Sent datagrams of one code, in order.
    std::vector<std::pair<std::string, std::string>> SentOf(uint16_t code) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : port.sent)
            if (CodeOf(s.second) == code) out.push_back(s);
        return out;
    }

    // The peer known at address under nick, added by a who-is question about
    // somebody else, which raises no event and is not answered.
    int Meet(const std::string& nick, const std::string& address) {
        Receive(Datagram(cmdWhoIs, 1, "", {nick, "somebody else"}), address);
        return engine->Peers().FindUser(nick, address);
    }

    // Every peer says goodbye: the table is empty again.
    void ForgetEveryone() {
        for (int guard = 0; guard < 1000 && engine->Peers().UserCount() > 0; ++guard) {
            const PeerEntry e = *engine->Peers().UserAt(0);
            Receive(Datagram(cmdExit, 1, "", {e.Nick}), e.Address);
        }
        ASSERT_EQ(engine->Peers().UserCount(), 0);
    }

    // Our own broadcast coming back puts our own entry into the table.
    void HearOwnEntry() { Meet("me", kOwn); }

    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    std::unique_ptr<ProtocolEngine> engine;
};

} // namespace kelvo::testing
