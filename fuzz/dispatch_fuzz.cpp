// Arbitrary datagrams from arbitrary source addresses into an engine with a
// populated peer table, every event wired to a handler, several of which
// call back into the engine (send, change the table, set topics) the way
// the window does.
//
// Input: a sequence of records
//   op (1 byte) | source (1 byte) | length (1 byte) | payload (length bytes)
// op % 8: 0-4 Dispatch the payload; 5 ResendTick; 6 AnnounceTick; 7 the
// clock moves on by payload-derived seconds. The op's high bit makes the
// next sends fail. source % 8 picks an address from a list (the own one,
// the broadcast texts, table peers); source >= 0x80 takes the address text
// from the first (source & 0x0F) payload bytes.
//
// Checked on every send: nothing longer than 2048 bytes, every datagram
// starts with the identifier byte and a whole header. (Destinations are
// whatever source texts came in; the real send path refuses non-addresses.)

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/ProtocolEngine.h"

namespace {

using namespace kelvo;

class FuzzClock : public Clock {
public:
    int64_t LocalMillis() const override { return now; }
    int64_t MonotonicMillis() const override { return now; }
    int64_t now = 1'750'000'000'000;
};

class CheckingPort : public DatagramPort {
public:
    bool SendDatagram(const std::string& address, uint16_t, std::string_view bytes) override {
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

struct Rig {
    FuzzClock clock;
    CheckingPort port;
    ByteRandom random;
    std::unique_ptr<TKelvo> engine;

    Rig() {
        engine = std::make_unique<TKelvo>(8177, port, clock, random);
        TKelvo& e = *engine;
        e.OwnAddress = "192.0.2.1";
        e.BroadcastAddress = "192.0.2.255";
        e.AboutText = "about";
        e.VersionText = " Kelvo 1";
        e.StatusDescr = " ";
        e.AddTopic("Main", "welcome", 1000, "", "");
        e.AddTopic("Cs", "cs", 2000, "192.0.2.2", "bob");
        e.SetNick("me");
        e.SetStatus('1');
        Wire();
        e.Users.AddUser("me", "192.0.2.1");
        e.Users.AddUser("bob", "192.0.2.2");
        e.Users.AddUser("carl", "192.0.2.3");
        e.Users.AddUser("dan", "192.0.2.4");
        e.SendPrivate("bob", "pending", "192.0.2.2");
        e.SendMulti("to all");
        e.SendChatLine("Main", "line", e.BroadcastAddress);
    }

    void Wire() {
        TKelvo* e = engine.get();
        e->Users.OnGap = [e](int position, uint16_t code, uint16_t first, uint16_t last) {
            e->RequestResend(position, code, first, last);
        };
        e->Users.OnUsersChanged = [](const TUsers::UserList& users) {
            for (const auto& u : users) (void)u->Nick.size();
        };
        e->OnNewUser = [e](const TMStigs& f, const std::string&) {
            if (!f.empty() && f[0].size() % 2) e->SendNickList();
        };
        e->OnUserExit = [e](const TMStigs&, const std::string&) {
            if (e->Users.UserCount() > 0) e->RequestInfo(0);
        };
        e->OnTopicChange = [e](const std::string& channel) {
            if (TChanel* t = e->FindTopic(channel)) e->SetTopic(t->ChanelName, t->TopicText, t->TopicTime);
        };
        e->OnChatLine = [e](const TMStigs&, const std::string& channel, const std::string& text) {
            if (!text.empty() && text[0] == '!') e->SendChatLine(channel, text, e->BroadcastAddress);
            else e->QueryTopic(channel);
        };
        e->OnPrivateMessage = [e](const TMStigs& f, const std::string& text, const std::string& address) {
            e->SendPrivate(f.empty() ? std::string() : f[0], text, address);
        };
        e->OnMultiMessage = [e](const TMStigs&, const std::string& text, const std::string&) {
            if (text.size() % 3 == 0) e->SendMulti(text);
        };
        e->OnConfirm = [e](const AChuvakInfo& peer, uint16_t code) {
            // The window may drop an entry while the engine still reports it.
            int position = e->Users.FindUser(peer.Nick, peer.Address);
            if (code == 30 && position >= 0) e->Users.DeleteUser(position);
        };
        e->OnUserLost = [e](const std::string&, const AChuvakInfo&) {
            if (e->Users.UserCount() > 1) e->RequestInfo(1);
        };
        e->OnUserStatus = [e](const AChuvakInfo& peer, char previous) {
            if (peer.Status != previous) e->SendBell(peer, previous);
        };
        e->OnLogLine = [](const std::string& text) { (void)text.size(); };
        e->OnNickChange = [e](const TMStigs&, const std::string& newNick, const std::string& address) {
            e->Users.RemoveUser(newNick, address);
            e->SetTopic("Main", newNick, 1000);
        };
        e->OnUserInfo = [e](const TMStigs&, const std::string& info, const std::string& address) {
            e->AddTopic(info.substr(0, 8), info, 5, address, "x");
        };
        e->OnSendFailed = [e] { (void)e->OwnNick(); };
        e->OnBell = [e](const AChuvakInfo& peer, int number) {
            if (number % 2) e->SendBell(peer, number + 1);
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig rig;
    TKelvo& e = *rig.engine;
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
        case 5: e.ResendTick(); break;
        case 6: e.AnnounceTick(); break;
        case 7: rig.clock.now += (payload.empty() ? 1 : static_cast<uint8_t>(payload[0])) * 1000LL; break;
        default: e.Dispatch(payload, address); break;
        }
    }
    // Tables and lists stay consistent with what they claim.
    for (int i = 0; i < e.Users.UserCount(); ++i)
        if (e.Users.UserAt(i) == nullptr) std::abort();
    if (e.Users.UserAt(e.Users.UserCount()) != nullptr || e.SentHistory().size() > 255) std::abort();
    return 0;
}
