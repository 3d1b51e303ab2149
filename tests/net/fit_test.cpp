// Datagrams that carry nothing the user typed into them always go out,
// cut to what a receiver reads, and always with the status.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine_fixture.h"

namespace kelvo::testing {
namespace {

class Fit : public EngineTest {
protected:
    // A fresh engine with no topics and nobody known.
    void Restart() {
        port.sent.clear();
        random.script.push_back(7);
        engine = std::make_unique<ProtocolEngine>(8177, port, random, clock.Now());
        engine->SetOwnAddress(kOwn);
        engine->SetBroadcastAddress(kBroadcast);
        engine->SetNick("me");
        port.sent.clear();
    }
    uint16_t number = 0;
};

TEST_F(Fit, who_is_reply_fits_whatever_the_description_and_the_askers_nick) {
    const struct {
        std::size_t description;
        std::size_t askerNick;
    } cases[] = {
        {2000, 36},   // fits whole: 2048 bytes
        {2000, 37},   // the description gives one byte
        {2000, 200},
        {3000, 1},
        {3000, 2030}, // the asker's nick gives way too
        {0, 5000},
    };
    for (const auto& c : cases) {
        port.sent.clear();
        engine->SetStatusText(std::string(c.description, 'd'));
        const std::string asker(c.askerNick, 'a');
        Receive(Datagram(cmdWhoIs, 1, "", {asker, "me"}), "10.0.0.5");
        const auto replies = SentOf(cmdWhoIsReply);
        ASSERT_EQ(replies.size(), 1u) << c.description << "/" << c.askerNick;
        const std::string& d = replies[0].second;
        EXPECT_LE(d.size(), MaxSendSize) << c.description << "/" << c.askerNick;
        const Fields fields = SplitFields(d, 5);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1], "me");
        EXPECT_EQ(fields[2], "1");
        EXPECT_EQ(fields[0], asker.substr(0, fields[0].size()));
        if (c.askerNick + c.description < 1900) {
            EXPECT_EQ(fields[0], asker);
            EXPECT_EQ(fields[3], engine->StatusText());
        }
    }
}

// A character the code page lacks travels as a reference ("&#1285;"); a
// text cut to fit a datagram loses such a character whole, never sending
// the broken "&#12". For each text the engine cuts: the longest it sends of
// a plain text gives the limit; a reference across the limit goes whole,
// one that ends at the limit stays.
TEST_F(Fit, a_cut_text_keeps_its_character_references_whole) {
    const std::string reference = "&#1285;";
    // Each sends the text as the engine cuts it and returns that field.
    const struct {
        const char* name;
        std::function<std::string(const std::string& text)> send;
    } cases[] = {
        {"status description",
         [&](const std::string& text) {
             engine->SetStatusText(text);
             engine->SetStatus(PeerStatus::Active);
             return SplitFields(SentOf(cmdStatus).back().second, 5).at(2);
         }},
        {"confirmation's description",
         [&](const std::string& text) {
             engine->SetStatusText(text);
             Receive(Datagram(cmdBell, ++number, U16(0), {"ann"}), "10.0.0.5");
             return SplitFields(SentOf(cmdConfirm).back().second, 9).at(2);
         }},
        {"who-is reply's description",
         [&](const std::string& text) {
             engine->SetStatusText(text);
             clock.AdvanceSeconds(10);
             Receive(Datagram(cmdWhoIs, ++number, "", {"ann", "me"}), "10.0.0.5");
             return SplitFields(SentOf(cmdWhoIsReply).back().second, 5).at(3);
         }},
        {"who-is reply's asker",
         [&](const std::string& text) {
             engine->SetStatusText("");
             clock.AdvanceSeconds(10);
             Receive(Datagram(cmdWhoIs, ++number, "", {"a" + text, "me"}), "10.0.0.6");
             return SplitFields(SentOf(cmdWhoIsReply).back().second, 5).at(0).substr(1);
         }},
        {"info text",
         [&](const std::string& text) {
             engine->SetAboutText(text);
             clock.AdvanceSeconds(10);
             Receive(Datagram(cmdInfoRequest, ++number, "", {"ann"}), "10.0.0.5");
             return SplitFields(SentOf(cmdInfo).back().second, 5).at(1).substr(2); // after "\r\n"
         }},
        {"announce's topic",
         [&](const std::string& text) {
             engine->AddTopic("Main", text, 1000, "", "", clock.Now());
             engine->Announce(clock.Now());
             return SplitFields(SentOf(cmdAnnounce).back().second, 13).at(2);
         }},
        {"own nick",
         [&](const std::string& text) {
             engine->SetNick(text);
             return engine->OwnNick();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const std::size_t limit = c.send(std::string(3000, 'x')).size();
        ASSERT_GT(limit, 1000u);
        for (std::size_t before = limit - reference.size() + 1; before < limit; ++before) {
            Restart();
            const std::string text = std::string(before, 'x') + reference + std::string(3000, 'y');
            EXPECT_EQ(c.send(text), std::string(before, 'x')) << before;
        }
        Restart();
        const std::string ending = std::string(limit - reference.size(), 'x') + reference;
        EXPECT_EQ(c.send(ending + std::string(3000, 'y')), ending);
        for (const auto& [to, d] : port.sent) EXPECT_LE(d.size(), MaxSendSize);
    }
}

// The start-up order with a nick and a description longer than a datagram:
// both are taken, and everything sent fits and names the status.
TEST(FitAtStartUp, long_nick_and_description_are_taken_and_every_datagram_fits) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    ProtocolEngine engine(8177, port, random, clock.Now());
    engine.SetOwnAddress("10.0.0.1");
    engine.SetBroadcastAddress("10.0.0.255");
    const std::string nick(3000, 'n');
    engine.SetNick(nick);
    engine.AddTopic("Main", "welcome", 1000, "", "", clock.Now());
    engine.SetStatusText(std::string(3000, 'd'));
    engine.SetStatus(PeerStatus::DoNotDisturb);
    engine.SetStatus(PeerStatus::DoNotDisturb);
    engine.Announce(clock.Now());
    EXPECT_EQ(engine.OwnNick(), nick.substr(0, MaxOwnNickSize));
    EXPECT_EQ(engine.OwnStatus(), PeerStatus::DoNotDisturb);
    EXPECT_EQ(engine.StatusText().size(), 3000u);

    // What it answers: a bell (confirmed), a who-is about itself, an info
    // request; then its nick list and a second long nick.
    engine.HandleDatagram(Datagram(cmdBell, 1, U16(0), {"ann"}), "10.0.0.5", clock.Now());
    engine.HandleDatagram(Datagram(cmdWhoIs, 1, "", {"ann", engine.OwnNick()}), "10.0.0.5", clock.Now());
    engine.HandleDatagram(Datagram(cmdInfoRequest, 1, "", {"ann"}), "10.0.0.5", clock.Now());
    engine.SendNickList();
    engine.SetNick(std::string(2500, 'm'));

    std::map<uint16_t, int> sentOf;
    for (const auto& [to, d] : port.sent) {
        const uint16_t code = CodeOf(d);
        ++sentOf[code];
        EXPECT_LE(d.size(), MaxSendSize) << code;
        const Fields fields = SplitFields(d, FieldOffset(code));
        const std::size_t statusField = code == cmdWhoIsReply ? 2 : 1;
        if (code == cmdStatus || code == cmdConfirm || code == cmdAnnounce || code == cmdWhoIsReply) {
            EXPECT_EQ(FieldAt(fields, statusField + 1), "4") << code;
        }
    }
    EXPECT_EQ(sentOf, (std::map<uint16_t, int>{{cmdAnnounce, 1}, {cmdConfirm, 1}, {cmdNickList, 1}, {cmdWhoIsReply, 1},
                                               {cmdNick, 2}, {cmdStatus, 2}, {cmdInfo, 1}}));
    // The first nick change carries the empty previous nick; so does the
    // second, since both nicks together would not fit.
    const Fields second = SplitFields(port.sent.back().second, 5);
    EXPECT_EQ(second, (Fields{"", std::string(MaxOwnNickSize, 'm')}));
}

} // namespace
} // namespace kelvo::testing
