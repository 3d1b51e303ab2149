#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "chat/UserListModel.h"
#include "net/ProtocolEngine.h"
#include "platform/cp1251.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

PeerInfo Peer(const std::string& nick, const std::string& address, PeerStatus status = PeerStatus::Active) {
    PeerInfo p;
    p.Nick = nick;
    p.Address = address;
    p.Status = status;
    return p;
}

std::vector<std::string> Captions(const UserListModel& list) {
    std::vector<std::string> out;
    for (const UserEntry& e : list.Entries()) out.push_back(Cp1251ToUtf8(e.Caption));
    return out;
}

std::vector<PeerInfo> PeersNamed(const std::vector<std::string>& utf8Nicks) {
    std::vector<PeerInfo> peers;
    for (std::size_t i = 0; i < utf8Nicks.size(); ++i)
        peers.push_back(Peer(Utf8ToCp1251(utf8Nicks[i]), "192.0.2." + std::to_string(i + 1)));
    return peers;
}

TEST(UserListOrder, lower_case_before_upper_case_in_the_user_s_language) {
    struct Case {
        QLocale locale;
        std::vector<std::string> table;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // The session's locale (the C locale of a test run falls back to
        // English, not to code-point order).
        {UserListOrder::SessionLocale(), {"bob", "Bob", "alice"}, {"alice", "bob", "Bob"}},
        {UserListOrder::SessionLocale(), {"Zed", "ann", "Ann", "bob"}, {"ann", "Ann", "bob", "Zed"}},
        {QLocale(QLocale::Russian), {"Борис", "Bob", "анна", "борис"}, {"анна", "борис", "Борис", "Bob"}},
        {QLocale(QLocale::English), {"Борис", "Bob", "анна", "борис"}, {"Bob", "анна", "борис", "Борис"}},
    };
    for (const Case& c : cases) {
        UserListModel list{UserListOrder(c.locale)};
        list.RebuildUserList(PeersNamed(c.table));
        EXPECT_EQ(Captions(list), c.shown) << c.locale.name().toStdString();
    }
    // One nick at two addresses keeps the table's order.
    UserListModel list;
    list.RebuildUserList({Peer("bob", "192.0.2.9"), Peer("ann", "192.0.2.1"), Peer("bob", "192.0.2.3")});
    EXPECT_EQ(list.At(1).Address, "192.0.2.9");
    EXPECT_EQ(list.At(2).Address, "192.0.2.3");
}

TEST(UserListModel, the_selection_survives_rebuilds_and_nick_changes) {
    UserListModel list;
    list.RebuildUserList({Peer("ann", "192.0.2.1"), Peer("bob", "192.0.2.2"), Peer("cat", "192.0.2.3")});
    list.SetSelected(list.RowOf("192.0.2.1"), true);
    list.SetSelected(list.RowOf("192.0.2.3"), true);
    // A peer joins in the middle and cat renames itself.
    list.RebuildUserList({Peer("ann", "192.0.2.1"), Peer("bob", "192.0.2.2"), Peer("Abe", "192.0.2.3"),
                          Peer("ben", "192.0.2.4")});
    EXPECT_EQ(Captions(list), (std::vector<std::string>{"Abe", "ann", "ben", "bob"}));
    std::vector<std::string> selected;
    for (int row : list.SelectedRows()) selected.push_back(list.At(row).Nick);
    EXPECT_EQ(selected, (std::vector<std::string>{"Abe", "ann"}));
    // A selected peer that left is gone from the selection for good.
    list.RebuildUserList({Peer("bob", "192.0.2.2"), Peer("ben", "192.0.2.4")});
    EXPECT_TRUE(list.SelectedRows().empty());
    list.RebuildUserList({Peer("ann", "192.0.2.1"), Peer("bob", "192.0.2.2")});
    EXPECT_TRUE(list.SelectedRows().empty());
}

// The four keyboard operations on a list of six, rows counted from 0.
TEST(UserListModel, keyboard_selection_operations_and_their_edges) {
    enum Op { Up, Down, ExtendUp, ExtendDown };
    struct Case {
        int count;
        std::set<int> before;
        Op op;
        std::set<int> after;
    };
    const Case cases[] = {
        {6, {0}, Up, {5}},  // the top's only selection wraps to the bottom
        {6, {2}, Up, {1}},
        {6, {2, 4}, Up, {1, 4}},
        {6, {0, 3}, Up, {3, 5}},
        {6, {}, Up, {5}},
        {6, {5}, Down, {0}},
        {6, {2, 4}, Down, {3, 4}},
        {6, {3, 4}, Down, {4}},  // moving onto a selected entry shrinks the selection
        {6, {1, 5}, Down, {2, 5}},
        {6, {}, Down, {0}},
        {6, {2}, ExtendUp, {1, 2}},
        {6, {0, 3}, ExtendUp, {0, 3, 5}},
        {6, {}, ExtendUp, {5}},
        {6, {1, 4}, ExtendDown, {1, 2, 4}},  // after the first selected, not the last
        {6, {5}, ExtendDown, {0, 5}},
        {6, {}, ExtendDown, {0}},
        {1, {0}, Up, {0}},
        {1, {0}, Down, {0}},
        {0, {}, Up, {}},
        {0, {}, Down, {}},
        {0, {}, ExtendUp, {}},
        {0, {}, ExtendDown, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        UserListModel list;
        std::vector<PeerInfo> peers;
        for (int k = 0; k < c.count; ++k) peers.push_back(Peer("u" + std::to_string(k), "192.0.2." + std::to_string(k + 1)));
        list.RebuildUserList(peers);
        for (int row : c.before) list.SetSelected(row, true);
        // The widget's mirror, fed by the notifications alone.
        std::set<int> mirror = c.before;
        list.OnSelectionChanged = [&mirror](int row, bool on) {
            if (on) mirror.insert(row);
            else mirror.erase(row);
        };
        switch (c.op) {
        case Up: list.SelectionUp(); break;
        case Down: list.SelectionDown(); break;
        case ExtendUp: list.ExtendSelectionUp(); break;
        case ExtendDown: list.ExtendSelectionDown(); break;
        }
        const auto rows = list.SelectedRows();
        EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), c.after) << "case " << i;
        EXPECT_EQ(mirror, c.after) << "case " << i << ": the widget was not told";
    }
}

TEST(UserListModel, tip_counter_and_icons) {
    const MessageCatalogue catalogue(IniDocument::Parse("[Project_Messages]\r\nWinState4=Busy\r\nTotal=Total\r\n"));
    PeerInfo p = Peer("bob", "192.0.2.2", PeerStatus::DoNotDisturb);
    p.StatusText = "lunch";
    p.SilentSeconds = 75;
    EXPECT_EQ(UserTip(p, catalogue), "bob\r\n192.0.2.2\r\nBusy\r\nlunch\r\n75");
    p.Status = PeerStatus::Away;
    p.StatusText.clear();
    EXPECT_EQ(UserTip(p, catalogue), "bob\r\n192.0.2.2\r\nERROR\r\n\r\n75");

    UserListModel list;
    list.RebuildUserList({Peer("a", "192.0.2.1", PeerStatus::Active), Peer("b", "192.0.2.2", PeerStatus::Away),
                          Peer("c", "192.0.2.3", PeerStatus::ScreenSaver),
                          Peer("d", "192.0.2.4", PeerStatus::DoNotDisturb),
                          Peer("e", "192.0.2.5", PeerStatus::Offline)});
    std::vector<int> icons;
    for (int i = 0; i < list.Count(); ++i) icons.push_back(list.Icon(i));
    EXPECT_EQ(icons, (std::vector<int>{3, 83, 0, 1, 2}));
    EXPECT_EQ(list.CounterCaption(catalogue), "Total : 5");
}

// Through a chat session on the simulated LAN: the tip's seconds are
// read from the table when the tip is shown, and a status change updates
// one icon without a rebuild.
class UserListOnLan : public ::testing::Test {
protected:
    UserListOnLan() {
        bob = &lan.AddHost("192.0.2.2");
        sim::StartPeer(*bob, "bob");
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        session->OnEvent = [this](const EngineEvent& event) {
            if (std::holds_alternative<PeersChanged>(event)) ++tableChanges;
            if (const auto* changed = std::get_if<PeerStatusChanged>(&event)) list.SetUserIcon(changed->Peer);
        };
        list.FindPeer = [this](const std::string& nick, const std::string& address) {
            return session->FindPeer(nick, address);
        };
        list.OnRebuilt = [this] { ++rebuilds; };
        list.OnIconChanged = [this](int row) { iconRows.push_back(row); };
        SettingsInputs inputs;
        inputs.LocalUserName = "ann";
        session->CreateEngine();
        session->Start(ReadSettings(IniDocument(), inputs), MessageCatalogue());
        lan.RunFor(500);
        list.RebuildUserList(session->Peers());
    }

    sim::SimLan lan;
    sim::SimHost* bob;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    UserListModel list;
    int tableChanges = 0;
    int rebuilds = 0;
    std::vector<int> iconRows;
};

TEST_F(UserListOnLan, the_tip_counts_whole_seconds_since_the_peer_was_last_heard) {
    const MessageCatalogue catalogue;
    bob->Engine().SendNickList();
    lan.RunFor(1);  // heard now
    bob->Vanish();
    const int row = list.RowOf("192.0.2.2");
    ASSERT_GE(row, 0);
    lan.RunFor(75'900);
    const std::string tip = list.Tip(row, catalogue);
    EXPECT_EQ(tip.substr(tip.rfind("\r\n") + 2), "75");
    EXPECT_EQ(tip.substr(0, tip.find("\r\n")), "bob");
}

TEST_F(UserListOnLan, a_status_change_updates_the_icon_in_place) {
    const int row = list.RowOf("192.0.2.2");
    bob->Engine().SetStatus(PeerStatus::DoNotDisturb);
    lan.RunFor(100);
    EXPECT_EQ(list.Icon(row), 1);
    const int changesBefore = tableChanges;
    const int rebuildsBefore = rebuilds;
    bob->Engine().SetStatus(PeerStatus::Active);
    lan.RunFor(100);
    EXPECT_EQ(list.Icon(row), 3);
    EXPECT_EQ(iconRows, (std::vector<int>{row, row}));
    EXPECT_EQ(rebuilds, rebuildsBefore);
    EXPECT_EQ(tableChanges, changesBefore) << "no rebuild is asked for";
}

// The list narrowed to a channel's members, as the network tells them: the
// channels each peer announced, a channel a peer asked the topic of when
// its user switched to it, a channel a peer spoke in; ann herself is in
// every channel she has open. bob started before ann, so she never heard
// his announce: he stays in every channel's list until he shows one.
TEST_F(UserListOnLan, narrowed_to_a_channel_it_shows_who_the_network_says_is_there) {
    sim::SimHost& carl = lan.AddHost("192.0.2.3");
    sim::StartPeer(carl, "carl", {"Main", "Quake"});
    lan.RunFor(500);
    std::string channel;
    list.Shows = [&](const PeerInfo& peer) {
        return session->InChannel(peer.Nick, peer.Address, channel) != ChannelPresence::Out;
    };
    auto shown = [&](const std::string& name) {
        channel = name;
        list.RebuildUserList(session->Peers());
        return Captions(list);
    };
    auto count = [&](const std::string& name) {
        const ChannelCount c = session->CountInChannel(name);
        return std::make_pair(c.In, c.Unknown);
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(shown("Cs"), (Names{"ann", "bob"}));
    EXPECT_EQ(shown("Quake"), (Names{"ann", "bob", "carl"}));
    EXPECT_EQ(count("Quake"), std::make_pair(2, 1));
    EXPECT_EQ(session->InChannel("bob", "192.0.2.2", "Quake"), ChannelPresence::Unknown);

    // carl's user opens Cs: his window asks for its topic.
    const uint32_t carlNow = UnixSeconds(carl.LocalMillis());
    carl.Engine().SetTopic("Cs", "?", carlNow - kUnsetTopicAge, carl.Now());
    lan.RunFor(100);
    EXPECT_EQ(shown("Cs"), (Names{"ann", "bob", "carl"}));
    // bob speaks in Games: he is known to be there, carl known not to be.
    bob->Engine().SendChatLine("Games", "anyone?", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(shown("Games"), (Names{"ann", "bob"}));
    EXPECT_EQ(count("Games"), std::make_pair(2, 0));
    // carl takes another nick: still in Cs, still not in Games; bob leaves.
    carl.Engine().SetNick("karl");
    bob->Engine().SendExit();
    lan.RunFor(100);
    EXPECT_EQ(shown("Cs"), (Names{"ann", "karl"}));
    EXPECT_EQ(shown("Games"), (Names{"ann"}));
    list.Shows = nullptr;
    list.RebuildUserList(session->Peers());
    EXPECT_EQ(Captions(list), (Names{"ann", "karl"}));
}

} // namespace
} // namespace kelvo
