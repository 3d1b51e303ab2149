/*
 * Starts a peer on a simulated LAN and checks what reaches its engine and what another peer
 * receives. Saved settings pass through ReadSettings into NetworkStartup, which picks the
 * addresses from an interface list, fills the engine and sends the first datagrams. When no usable
 * interface exists, the startup leaves NetworkWatch on, and later CheckNetwork calls bring the
 * engine back. Both read the interface list through a callback, so a test changes the network by
 * assigning a new string. Settings have to be changed before Start, which passes them on.
 */
#include <gtest/gtest.h>

#include "chat/MessageCatalogue.h"
#include "chat/NetworkStartup.h"
#include "chat/NetworkWatch.h"
#include "chat/Settings.h"
#include "interface_text.h"
#include "net/Datagram.h"
#include "sim_lan.h"

namespace kelvo {
namespace {

const std::string kLoopback = Interface(0, "127.0.0.1", "0.0.0.0", "LOOPBACK");

// One datagram from ann to bob: the command code, read at byte 1, and the fields, whose offset
// depends on that code.
struct Seen {
    uint16_t code;
    Fields fields;
};

// One peer already on the LAN ("bob"), one that starts ("ann", 192.0.2.1).
class NetworkStartupOnLan : public ::testing::Test {
protected:
    NetworkStartupOnLan() {
        bob = &lan.AddHost("192.0.2.2");
        bob->Engine().SetOwnAddress("192.0.2.2");
        bob->Engine().SetBroadcastAddress("192.0.2.255");
        bob->Engine().SetNick("bob");
        ann = &lan.AddHost("192.0.2.1");
        interfaces = kLoopback + Interface(1, "192.0.2.1", "192.0.2.255");
        // The callbacks read the members at the time of each call, so a later change to the
        // interface list is seen without building the watch again.
        watch = std::make_unique<NetworkWatch>(ann->Engine(), [this] { return interfaces; }, [this] { return ann->Now(); });
        watch->ConsoleAdd = [this](const std::string& line) { console.push_back(line); };
        watch->ActivateConsole = [this] { ++consoleActivations; };
        watch->ChatOnText = "on";
        watch->ChatOffText = "off";
        startup = std::make_unique<NetworkStartup>(ann->Engine(), [this] { return interfaces; }, *watch);
        // The "/n" in About becomes a line break in the engine's about text, and Wellcom becomes
        // the topic of Main, for which no topic is saved.
        catalogue = MessageCatalogue(IniDocument::Parse(
            "[Project_Messages]\r\nAbout=I am %s at %s/nbye\r\nWellcom=welcome\r\n", IniDocument::Comments::Semicolon));
        inputs.LocalUserName = "Unknown";
        inputs.LocalComputerName = "box";
        inputs.Catalogue = &catalogue;
        inputs.Now = UnixSeconds(ann->LocalMillis());
        // What an empty chat.ini gives, with the channel list of the test.
        const IniDocument saved = IniDocument::Parse(
            "[Main]\r\nChanels=Main,Cs\r\n[Topics]\r\nCs=frags\r\nCs_time=500\r\nCs_ip=192.0.2.9\r\nCs_uname=eve\r\n");
        settings = ReadSettings(saved, inputs);
        // Only the way from ann to bob is recorded; returning true for every datagram lets the
        // traffic through unchanged.
        lan.Filter = [this](const sim::SimDatagram& d) {
            if (d.from == ann->Index() && d.to == bob->Index())
                seenByBob.push_back({ReadU16(d.bytes, 1), SplitFields(d.bytes, FieldOffset(ReadU16(d.bytes, 1)))});
            return true;
        };
    }

    NetworkStartupResult Start() { return startup->Run(settings, ann->Now()); }

    // Declared before the watch and the startup, which work on the engine of a host in this LAN,
    // so that it is destroyed after them.
    sim::SimLan lan;
    sim::SimHost* bob;
    sim::SimHost* ann;
    std::string interfaces;
    std::unique_ptr<NetworkWatch> watch;
    std::unique_ptr<NetworkStartup> startup;
    MessageCatalogue catalogue;
    SettingsInputs inputs;
    ChatSettings settings;
    std::vector<Seen> seenByBob;
    std::vector<std::string> console;
    int consoleActivations = 0;
};

// The nick has to arrive before the status datagrams, which already carry it as their first field.
// The status is expected twice, and only the first four datagrams are compared, so later traffic
// does not matter.
TEST_F(NetworkStartupOnLan, other_peer_sees_nick_status_status_announce_in_that_order) {
    settings.MyName = "ann";
    settings.MyState = PeerStatus::DoNotDisturb;
    settings.MyStateDescr = "busy";
    const auto result = Start();
    lan.RunFor(100);

    ASSERT_GE(seenByBob.size(), 4u);
    const std::vector<uint16_t> firstFour = {seenByBob[0].code, seenByBob[1].code, seenByBob[2].code,
                                             seenByBob[3].code};
    EXPECT_EQ(firstFour, (std::vector<uint16_t>{cmdNick, cmdStatus, cmdStatus, cmdAnnounce}));
    EXPECT_EQ(seenByBob[0].fields, (Fields{"", "ann"}));
    EXPECT_EQ(seenByBob[1].fields, (Fields{"ann", "4", "busy"}));
    EXPECT_EQ(seenByBob[2].fields, (Fields{"ann", "4", "busy"}));
    // The nick, the status code 4 and the welcome text are followed by the channels in the order
    // of the Chanels setting.
    EXPECT_EQ(seenByBob[3].fields, (Fields{"ann", "4", "welcome", "Main", "Cs"}));
    EXPECT_EQ(result.ChosenStatus, PeerStatus::DoNotDisturb);
    EXPECT_EQ(result.ChosenStatusText, "busy");

    const int annAtBob = bob->Engine().Peers().FindUser("ann", "192.0.2.1");
    ASSERT_GE(annAtBob, 0);
    EXPECT_EQ(bob->Engine().Peers().UserAt(annAtBob)->Status, PeerStatus::DoNotDisturb);
    // A start that finds a usable interface leaves the watch off.
    EXPECT_FALSE(watch->Watching());
}

TEST_F(NetworkStartupOnLan, defaults_of_an_empty_file_reach_the_engine) {
    // The simulated clock stands still until the LAN runs, so this equals the time the fixture put
    // into the inputs, and the topic time below can be compared exactly.
    const uint32_t now = UnixSeconds(ann->LocalMillis());
    Start();
    ProtocolEngine& e = ann->Engine();
    EXPECT_EQ(e.OwnNick(), "Unknown");
    EXPECT_EQ(e.AboutText(), "I am box at Unknown\r\nbye");
    EXPECT_EQ(e.VersionText(), KelvoVersionText());
    // Finding the text at position 0 means that the version text begins with it.
    EXPECT_EQ(e.VersionText().rfind(" Kelvo ", 0), 0u);
    EXPECT_EQ(e.OwnStatus(), PeerStatus::Active);
    EXPECT_EQ(e.StatusText(), " ");
    ASSERT_EQ(e.Topics().size(), 2u);
    EXPECT_EQ(e.Topics()[0].Channel, "Main");
    EXPECT_EQ(e.Topics()[0].Text, "welcome");
    // With no saved time, the topic of Main is dated 999999999 seconds before the start, while Cs
    // keeps its saved 500.
    EXPECT_EQ(e.Topics()[0].Time, now - 999999999u);
    EXPECT_EQ(e.Topics()[1].Text, "frags");
    EXPECT_EQ(e.Topics()[1].Time, 500u);
    EXPECT_EQ(e.Topics()[1].SetterAddress, "192.0.2.9");
    EXPECT_EQ(e.Topics()[1].SetterNick, "eve");
}

// The own segment comes from the interfaces; of the listed neighbours the
// engine gets the usable ones, and the watch takes the segment of the
// interface it comes back on.
TEST_F(NetworkStartupOnLan, own_segment_and_usable_neighbours_reach_the_engine) {
    settings.Neighbours = {"198.51.100.0/24", "office.example", "192.0.2.77", "203.0.113.7"};
    Start();
    ProtocolEngine& e = ann->Engine();
    auto texts = [](const std::vector<Subnet>& nets) {
        std::vector<std::string> t;
        for (const Subnet& n : nets) t.push_back(n.Text());
        return t;
    };
    EXPECT_EQ(texts(e.LocalNetworks()), (std::vector<std::string>{"192.0.2.0/24"}));
    EXPECT_EQ(texts(e.Neighbours()), (std::vector<std::string>{"198.51.100.0/24", "203.0.113.7"}));
    // The only card now has another address, so the next check must replace the old segment, not
    // add to it.
    interfaces = kLoopback + Interface(1, "198.51.100.7", "198.51.100.255");
    watch->CheckNetwork();
    EXPECT_EQ(texts(e.LocalNetworks()), (std::vector<std::string>{"198.51.100.0/24"}));
}

TEST_F(NetworkStartupOnLan, saved_about_text_gets_its_line_breaks) {
    // "/N" breaks the line just as "/n" does, while the slash at the end has no letter after it
    // and stays.
    settings = ReadSettings(IniDocument::Parse("[Main]\r\nAbout=line one/Nline two/\r\nMyState=\r\n"), inputs);
    Start();
    EXPECT_EQ(ann->Engine().AboutText(), "line one\r\nline two/");
    EXPECT_EQ(ann->Engine().OwnStatus(), PeerStatus::Active); // an empty MyState counts as "1"
}

TEST_F(NetworkStartupOnLan, own_and_broadcast_address_rules) {
    const std::string twoCards = kLoopback + Interface(1, "192.0.2.1", "192.0.2.255") +
                                 Interface(2, "198.51.100.7", "198.51.100.255");
    const struct {
        const char* name;
        std::string list;
        std::string myIp;
        std::string broadcastSetting;
        std::string own;
        std::string broadcast;
    } cases[] = {
        {"first card", twoCards, "", "255.255.255.255", "192.0.2.1", "192.0.2.255"},
        {"MyIP on the second card keeps the first card's broadcast", twoCards, "198.51.100.7",
         "255.255.255.255", "198.51.100.7", "192.0.2.255"},
        {"MyIP that no card has is ignored", twoCards, "203.0.113.5", "255.255.255.255", "192.0.2.1",
         "192.0.2.255"},
        {"empty reported broadcast falls back to the setting", kLoopback + Interface(1, "192.0.2.1", ""),
         "", "192.0.2.127", "192.0.2.1", "192.0.2.127"},
    };
    for (const auto& c : cases) {
        // Each case gets a LAN, engine and watch of its own, so no address chosen in an earlier
        // case can carry over.
        sim::SimLan freshLan;
        sim::SimHost& host = freshLan.AddHost("192.0.2.1");
        NetworkWatch w(host.Engine(), [&] { return c.list; }, [&host] { return host.Now(); });
        NetworkStartup s(host.Engine(), [&] { return c.list; }, w);
        ChatSettings values = settings;
        values.MyName = "ann";
        values.MyIP = c.myIp;
        values.Broadcast = c.broadcastSetting;
        s.Run(values, host.Now());
        EXPECT_EQ(host.Engine().OwnAddress(), c.own) << c.name;
        EXPECT_EQ(host.Engine().BroadcastAddress(), c.broadcast) << c.name;
        EXPECT_TRUE(host.Listening()) << c.name;
        EXPECT_FALSE(w.Watching()) << c.name;
    }
}

TEST_F(NetworkStartupOnLan, gap_in_received_numbers_asks_the_peer_to_resend) {
    settings.MyName = "ann";
    Start();
    lan.RunFor(100);
    ASSERT_GE(ann->Engine().Peers().FindUser("bob", "192.0.2.2"), 0);
    // Bob's chat lines 1 and 4 reach ann; 2 and 3 were lost.
    auto chatLine = [](uint16_t number) { return BuildHeader(cmdChatLine, number) + EncodeFields({"bob", "Main", "x"}); };
    // This line sets the number that the next one is compared with.
    ann->Engine().HandleDatagram(chatLine(1), "192.0.2.2", ann->Now());
    // Drops the datagrams of the startup, so that the resend request is the only one counted
    // below.
    ann->Sent.clear();
    ann->Engine().HandleDatagram(chatLine(4), "192.0.2.2", ann->Now());
    ASSERT_EQ(ann->Sent.size(), 1u);
    EXPECT_EQ(ann->Sent[0].first, "192.0.2.2");
    EXPECT_EQ(ReadU16(ann->Sent[0].second, 1), cmdResend);
    EXPECT_EQ(ReadU16(ann->Sent[0].second, 5), cmdChatLine);
    EXPECT_EQ(ReadU16(ann->Sent[0].second, 7), 2);
    EXPECT_EQ(ReadU16(ann->Sent[0].second, 9), 3);
}

// With nothing but the loopback the start still completes, but the host does not listen and the
// watch goes on. Each failed check writes one red console line and activates the console; the
// first check that finds a card sets the address, listens again and ends the watch.
TEST_F(NetworkStartupOnLan, loopback_only_host_starts_deaf_and_the_watch_brings_it_back) {
    interfaces = kLoopback;
    settings.MyName = "ann";
    std::vector<bool> timerChanges;
    watch->OnWatchingChanged = [&](bool on) { timerChanges.push_back(on); };
    Start();
    ProtocolEngine& e = ann->Engine();
    EXPECT_FALSE(ann->Listening());
    EXPECT_TRUE(watch->Watching());
    EXPECT_EQ(timerChanges, std::vector<bool>{true});
    EXPECT_EQ(e.BroadcastAddress(), "");
    EXPECT_EQ(e.OwnAddress(), "");
    // Broadcasts still go to the network broadcast.
    ASSERT_FALSE(ann->Sent.empty());
    for (const auto& sent : ann->Sent) EXPECT_EQ(sent.first, "255.255.255.255");

    for (int tick = 1; tick <= 2; ++tick) {
        watch->CheckNetwork();
        EXPECT_FALSE(ann->Listening());
        EXPECT_TRUE(watch->Watching());
        EXPECT_EQ(console.size(), static_cast<size_t>(tick));
        EXPECT_EQ(console.back(), "#^FF0000off");
        EXPECT_EQ(consoleActivations, tick);
    }

    interfaces = kLoopback + Interface(1, "192.0.2.1", "192.0.2.255");
    ann->Sent.clear();
    watch->CheckNetwork();
    EXPECT_EQ(e.OwnAddress(), "192.0.2.1");
    EXPECT_EQ(e.BroadcastAddress(), ""); // the watch does not choose it again
    EXPECT_TRUE(ann->Listening());
    EXPECT_TRUE(e.AnnounceDeadline().has_value());
    // Coming back sends a single datagram at once, the nick list command; the announce is only
    // scheduled, as its deadline shows.
    ASSERT_EQ(ann->Sent.size(), 1u);
    EXPECT_EQ(ReadU16(ann->Sent[0].second, 1), cmdNickList);
    EXPECT_EQ(console.back(), "#^FF0000on");
    EXPECT_EQ(consoleActivations, 3);
    EXPECT_FALSE(watch->Watching());
    // The callback reports changes only: the two failed checks in between added no entry.
    EXPECT_EQ(timerChanges, (std::vector<bool>{true, false}));
}

TEST_F(NetworkStartupOnLan, watch_prefers_the_address_the_engine_already_has) {
    interfaces = kLoopback + Interface(1, "192.0.2.1", "192.0.2.255") +
                 Interface(2, "198.51.100.7", "198.51.100.255");
    settings.MyName = "ann";
    settings.MyIP = "198.51.100.7";
    Start();
    watch->SetWatching(true);
    watch->CheckNetwork();
    EXPECT_EQ(ann->Engine().OwnAddress(), "198.51.100.7");
    // That address gone: the first usable one is taken.
    interfaces = kLoopback + Interface(1, "192.0.2.1", "192.0.2.255");
    watch->SetWatching(true);
    watch->CheckNetwork();
    EXPECT_EQ(ann->Engine().OwnAddress(), "192.0.2.1");
}

} // namespace
} // namespace kelvo
