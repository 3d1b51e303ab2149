// Arbitrary datagrams from arbitrary source addresses into an engine with a
// populated peer table; every event it queues is taken after each input
// and handed to a handler, several of which call back into the engine
// (send, ask, set topics) the way the window does.
//
// Input: a sequence of records
//   op (1 byte) | source (1 byte) | length (1 byte) | payload (length bytes)
// op % 8: 0-4 the payload as a datagram; 5 ResendTick; 6 AnnounceTick; 7
// the clock moves on by payload-derived seconds and the due timers run.
// The op's high bit makes the next sends fail. source % 8 picks an address
// from a list (the own one, the broadcast texts, table peers); source >=
// 0x80 takes the address text from the first (source & 0x0F) payload bytes.
//
// Checked on every send: nothing longer than 2048 bytes, every datagram
// starts with the identifier byte and a whole header. (Destinations are
// whatever source texts came in; the real send path refuses non-addresses.)

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/Datagram.h"
#include "net/ProtocolEngine.h"

namespace {

using namespace kelvo;

class CheckingPort : public DatagramPort {
public:
    bool SendDatagram(const std::string&, uint16_t, std::string_view bytes) override {
        if (bytes.size() > 2048 || bytes.size() < 5 || static_cast<unsigned char>(bytes[0]) != 0x4B) std::abort();
        ++sent;
        return !failSends;
    }
    bool Listen(uint16_t) override { return true; }
    void StopListening() override {}
    bool failSends = false;
    uint64_t sent = 0;
};

class ByteRandom : public RandomSource {
public:
    uint32_t Below(uint32_t bound) override { return bound ? (state = state * 1103515245u + 12345u) % bound : 0; }
    uint32_t state = 7;
};

const char* const kSources[] = {"192.0.2.1", "192.0.2.2",       "192.0.2.3", "192.0.2.4",
                                "192.0.2.255", "255.255.255.255", "0.0.0.0",   ""};

// A peer's status datagram, which puts it into the table.
std::string StatusDatagram(const std::string& nick) {
    std::string d = BuildHeader(cmdStatus, 1);
    d.append(NumericBlockSize(cmdStatus), '\0');
    d += EncodeFields({nick, "1", ""});
    return d;
}

struct Rig {
    CheckingPort port;
    ByteRandom random;
    Instant now{1'750'000'000'000, 1'750'000'000'000};
    std::unique_ptr<ProtocolEngine> engine;

    Rig() {
        engine = std::make_unique<ProtocolEngine>(8177, port, random, now);
        ProtocolEngine& e = *engine;
        e.SetOwnAddress("192.0.2.1");
        e.SetBroadcastAddress("192.0.2.255");
        e.SetAboutText("about");
        e.SetVersionText(" Kelvo 1");
        e.SetStatusText(" ");
        e.AddTopic("Main", "welcome", 1000, "", "", now);
        e.AddTopic("Cs", "cs", 2000, "192.0.2.2", "bob", now);
        e.SetNick("me");
        e.SetStatus(PeerStatus::Active);
        e.HandleDatagram(StatusDatagram("me"), "192.0.2.1", now);
        e.HandleDatagram(StatusDatagram("bob"), "192.0.2.2", now);
        e.HandleDatagram(StatusDatagram("carl"), "192.0.2.3", now);
        e.HandleDatagram(StatusDatagram("dan"), "192.0.2.4", now);
        e.SendPrivate("bob", "pending", "192.0.2.2");
        e.SendMulti("to all");
        e.SendChatLine("Main", "line", e.BroadcastAddress());
        TakeEvents();
    }

    // An info request to the peer at a table position, as the window
    // would pick it (its nick and address copied out of the table first).
    void AskInfoAt(int position) {
        const PeerEntry* p = engine->Peers().UserAt(position);
        if (!p) return;
        const std::string nick = p->Nick, address = p->Address;
        engine->RequestInfo(nick, address);
    }

    // Every queued event to its handler; what the handlers do queues more,
    // taken in the same pass up to a bound (handlers that answer each
    // other's events could go on forever).
    void TakeEvents() {
        for (int taken = 0; taken < 256; ++taken) {
            std::optional<EngineEvent> event = engine->PollEvent();
            if (!event) return;
            std::visit([this](const auto& e) { Handle(e); }, *event);
        }
        while (engine->PollEvent()) {
        }
    }

    void Handle(const PeerAnnounced& a) {
        if (a.Nick.size() % 2) engine->SendNickList();
    }
    void Handle(const PeerLeft&) { AskInfoAt(0); }
    void Handle(const PeerLost&) { AskInfoAt(1); }
    void Handle(const PeerStatusChanged& c) {
        if (c.Peer.Status != c.Previous) engine->SendBell(c.Peer.Nick, c.Peer.Address, StatusCode(c.Previous));
    }
    void Handle(const NickChanged& c) { engine->SetTopic("Main", c.NewNick, 1000, now); }
    void Handle(const TopicChanged& c) {
        if (std::optional<ChannelTopic> t = engine->Topic(c.Topic.Channel))
            engine->SetTopic(t->Channel, t->Text, t->Time, now);
    }
    void Handle(const ChatLineReceived& line) {
        if (!line.Text.empty() && line.Text[0] == '!')
            engine->SendChatLine(line.Channel, line.Text, engine->BroadcastAddress());
        else
            engine->QueryTopic(line.Channel, now);
    }
    void Handle(const PrivateMessageReceived& m) { engine->SendPrivate(m.From, m.Text, m.Address); }
    void Handle(const MessageToAllReceived& m) {
        if (m.Text.size() % 3 == 0) engine->SendMulti(m.Text);
    }
    void Handle(const DeliveryConfirmed& c) {
        if (c.Code == cmdBell) engine->RequestInfo(c.Peer.Nick, c.Peer.Address);
    }
    void Handle(const DeliveryFailed& f) { (void)engine->AwaitingConfirmation(f.Id); }
    void Handle(const InfoReceived& i) { engine->AddTopic(i.Text.substr(0, 8), i.Text, 5, i.Address, "x", now); }
    void Handle(const BellRung& b) {
        if (b.Number % 2) engine->SendBell(b.Peer.Nick, b.Peer.Address, b.Number + 1);
    }
    void Handle(const UnknownCommand&) {}
    void Handle(const SendFailed&) { (void)engine->OwnNick(); }
    void Handle(const PeersChanged&) {
        for (const auto& p : engine->Peers().Entries()) (void)p->Nick.size();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig rig;
    ProtocolEngine& e = *rig.engine;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t op = data[at], source = data[at + 1];
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        std::string_view payload(reinterpret_cast<const char*>(data + at), length);
        at += length;

        rig.port.failSends = (op & 0x80) != 0;
        std::string address;
        if (source >= 0x80) {
            const size_t n = std::min<size_t>(source & 0x0F, payload.size());
            address.assign(payload.substr(0, n));
            payload.remove_prefix(n);
        } else {
            address = kSources[source % 8];
        }
        switch (op % 8) {
        case 5: e.ResendTick(rig.now); break;
        case 6: e.AnnounceTick(rig.now); break;
        case 7: {
            const int64_t step = (payload.empty() ? 1 : static_cast<uint8_t>(payload[0])) * 1000LL;
            rig.now.WallMs += step;
            rig.now.MonotonicMs += step;
            e.HandleTimeout(rig.now);
            break;
        }
        default: e.HandleDatagram(payload, address, rig.now); break;
        }
        rig.TakeEvents();
    }
    // Tables and lists stay consistent with what they claim.
    const PeerTable& peers = e.Peers();
    for (int i = 0; i < peers.UserCount(); ++i)
        if (peers.UserAt(i) == nullptr) std::abort();
    if (peers.UserAt(peers.UserCount()) != nullptr || e.SentHistory().size() > 255) std::abort();
    return 0;
}
