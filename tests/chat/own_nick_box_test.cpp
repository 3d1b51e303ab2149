/*
 * Feeds typed and picked nicks to the nick box of a session on a simulated LAN, then compares the
 * box's text, its items, the session's nick and the renames a second peer receives. All inputs go
 * through one box in sequence, so each table row starts from the nick and items the row before it
 * left; reordering the rows changes what they should expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/OwnNickBox.h"
#include "chat/Settings.h"
#include "net/ProtocolEngine.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

TEST(OwnNickBox, enter_and_pick_set_the_nick_as_typed) {
    sim::SimLan lan;
    sim::SimHost& bob = lan.AddHost("192.0.2.2");
    sim::StartPeer(bob, "bob");
    std::vector<std::string> renames;
    // Recorded at bob's end, so the list holds what really crossed the network, not what the box
    // reports about itself.
    bob.OnEvent = [&](const EngineEvent& event) {
        if (const auto* renamed = std::get_if<NickChanged>(&event)) renames.push_back(renamed->NewNick);
    };
    sim::SimSessionHost annHost(lan.AddHost("192.0.2.1"));
    ChatSession session(annHost);
    SettingsInputs inputs;
    inputs.LocalUserName = "ann";
    const MessageCatalogue catalogue(IniDocument::Parse("[Project_Messages]\r\nTextTooLong=too long\r\n"));
    session.CreateEngine();
    session.Start(ReadSettings(IniDocument(), inputs), catalogue);
    lan.RunFor(500);

    OwnNickBox box(session, catalogue, {"ann"});
    std::vector<std::string> console;
    box.ConsoleAdd = [&](const std::string& line) { console.push_back(line); };

    struct Case {
        // True calls Pick, false calls Enter. Entering bob2 adds it to the items even though the
        // earlier pick has already made it the nick in use.
        bool pick;
        std::string typed;
        std::string shown;  // the box's text afterwards
        std::string nick;   // the engine's nick afterwards
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {false, "   ", "ann", "ann", {"ann"}},  // blanks only: the nick in use comes back
        {false, "", "ann", "ann", {"ann"}},
        {false, " Max", " Max", " Max", {"ann", " Max"}},  // the leading blank is kept
        {false, "ANN", "ANN", "ANN", {"ann", " Max"}},     // letter case ignored: ann is there
        {true, "bob2", "bob2", "bob2", {"ann", " Max"}},   // a pick adds nothing
        {true, "bob2", "bob2", "bob2", {"ann", " Max"}},   // the nick in use: nothing goes out
        {false, "bob2", "bob2", "bob2", {"ann", " Max", "bob2"}},
        {false, std::string(2100, 'n'), "bob2", "bob2", {"ann", " Max", "bob2"}},
    };
    for (const Case& c : cases) {
        const std::string shown = c.pick ? box.Pick(c.typed) : box.Enter(c.typed);
        // Cut to ten characters so that the 2100-letter nick does not flood the failure message.
        EXPECT_EQ(shown, c.shown) << c.typed.substr(0, 10);
        EXPECT_EQ(session.OwnNick(), c.nick);
        EXPECT_EQ(box.Items(), c.items);
    }
    // Gives the last datagrams time to reach bob. Three of the eight inputs rename: the two empty
    // ones, the second pick of bob2 and its later entry send nothing, and the 2100-letter nick is
    // refused with the single console line.
    lan.RunFor(100);
    EXPECT_EQ(renames, (std::vector<std::string>{" Max", "ANN", "bob2"}));
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000too long"});
}

} // namespace
} // namespace kelvo
