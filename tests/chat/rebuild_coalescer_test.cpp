/*
 * Checks that any number of rebuild requests made before the event loop runs lead to a single
 * rebuild, first with a bare counter and then with a user list fed by a simulated LAN. A request
 * leaves a rebuild waiting for the next Qt pass; Flush and showing the list run one at once, while
 * hiding or destroying the coalescer drops it.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/RebuildCoalescer.h"
#include "chat/Settings.h"
#include "chat/UserListModel.h"
#include "net/ProtocolEngine.h"
#include "platform/qt_app.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

// Handles the events now pending and returns, so a test decides exactly when a waiting rebuild may
// run.
void OnePass() { QCoreApplication::processEvents(); }

TEST(RebuildCoalescer, many_reports_in_one_pass_make_one_rebuild) {
    testing::TestApp();
    int rebuilds = 0;
    RebuildCoalescer coalescer([&] { ++rebuilds; });
    for (int i = 0; i < 1000; ++i) coalescer.Request();
    EXPECT_EQ(rebuilds, 0) << "not while the reports come in";
    OnePass();
    EXPECT_EQ(rebuilds, 1);
    OnePass();
    EXPECT_EQ(rebuilds, 1);
    coalescer.Request();
    // Runs the waiting rebuild within the call and uses up the request, which is why the pass
    // after it leaves the count at 2.
    coalescer.Flush();
    EXPECT_EQ(rebuilds, 2);
    OnePass();
    EXPECT_EQ(rebuilds, 2) << "a flushed rebuild does not run again";
}

TEST(RebuildCoalescer, a_hidden_list_waits_and_showing_rebuilds_at_once) {
    testing::TestApp();
    int rebuilds = 0;
    RebuildCoalescer coalescer([&] { ++rebuilds; });
    coalescer.Request();
    coalescer.SetShown(false);  // hidden before the pass: dropped
    coalescer.Request();
    OnePass();
    EXPECT_EQ(rebuilds, 0);
    // Rebuilds within the call, without a pass, so a list that missed requests while hidden is
    // current as soon as it is shown.
    coalescer.SetShown(true);
    EXPECT_EQ(rebuilds, 1);
    coalescer.SetShown(true);
    EXPECT_EQ(rebuilds, 1) << "already shown";

    // Destroyed with a rebuild waiting: nothing runs afterwards.
    auto doomed = std::make_unique<RebuildCoalescer>([&] { ++rebuilds; });
    doomed->Request();
    doomed.reset();
    OnePass();
    EXPECT_EQ(rebuilds, 1);
}

// A burst of joins and renames on the simulated LAN, all handled in one
// pass, costs the user list one rebuild.
TEST(RebuildCoalescer, a_burst_of_datagrams_costs_one_rebuild) {
    testing::TestApp();
    sim::SimLan lan;
    std::vector<sim::SimHost*> peers;
    for (int i = 0; i < 5; ++i) peers.push_back(&lan.AddHost("192.0.2." + std::to_string(10 + i)));
    sim::SimSessionHost annHost(lan.AddHost("192.0.2.1"));
    ChatSession session(annHost);
    UserListModel list;
    int rebuilds = 0;
    RebuildCoalescer coalescer([&] {
        ++rebuilds;
        list.RebuildUserList(session.Peers());
    });
    int reports = 0;
    // Counts the reports as well as passing them on; without that count, a single rebuild could
    // simply mean that little had happened.
    session.OnEvent = [&](const EngineEvent& event) {
        if (!std::holds_alternative<PeersChanged>(event)) return;
        ++reports;
        coalescer.Request();
    };
    SettingsInputs inputs;
    inputs.LocalUserName = "ann";
    session.CreateEngine();
    session.Start(ReadSettings(IniDocument(), inputs), MessageCatalogue());
    for (std::size_t i = 0; i < peers.size(); ++i) sim::StartPeer(*peers[i], "p" + std::to_string(i));
    // Five joins and fifteen renames in all. The last round leaves the first peer as "p0r2", the
    // nick checked at the end.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < peers.size(); ++i)
            peers[i]->Engine().SetNick("p" + std::to_string(i) + "r" + std::to_string(round));
    lan.RunFor(500);
    EXPECT_GT(reports, 15);
    // Running the LAN delivers the datagrams but gives Qt no pass, so the reports have piled up
    // and no rebuild has run yet.
    EXPECT_EQ(rebuilds, 0);
    OnePass();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(list.Count(), session.PeerCount());
    // A missing row gives an empty nick and a plain failure instead of a call to At with a
    // negative index. Finding the last nick shows that the rebuild read the peers when it ran, not
    // when it was first requested.
    EXPECT_EQ(list.RowOf("192.0.2.10") >= 0 ? list.At(list.RowOf("192.0.2.10")).Nick : "", "p0r2");
}

} // namespace
} // namespace kelvo
