// The byte layout: one table of datagrams, each built by the engine's own
// operations and parsed back, then cut and padded.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include "engine_fixture.h"

namespace kelvo::testing {
namespace {

// Tokens are split at whitespace, so a missing space merges two bytes: "0043" would be read as the
// one byte 0x43 and lose a terminator. That is why the second half of a split literal in the table
// starts with a space. std::stoi throws on a token that does not start as a hex number.
std::string Hex(const std::string& text) {
    std::istringstream in(text);
    std::string out, byte;
    while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    return out;
}

// A fresh engine with a nick and a status, as a peer on the network is.
struct Peer {
    // Members are initialised in the order they are declared, so port, clock and random have to
    // stand before the engine that is built from them.
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    ProtocolEngine engine{8177, port, random, clock.Now()};
    // SetNick sends the nick datagram at once, so it is the first entry in port.sent. With
    // std::nullopt no status is set here, and a case can make the first SetStatus call itself.
    explicit Peer(const std::string& nick, std::optional<PeerStatus> status = PeerStatus::Active) {
        engine.SetOwnAddress("10.0.0.1");
        engine.SetBroadcastAddress("255.255.255.255");
        engine.SetNick(nick);
        if (status) engine.SetStatus(*status);
    }
    void Receive(const std::string& datagram, const std::string& from) {
        engine.HandleDatagram(datagram, from, clock.Now());
    }
    // Needs at least one datagram sent, as back() on an empty vector is undefined. A build
    // function must therefore end with the operation whose datagram it wants.
    std::string Last() const { return port.sent.back().second; }
};

struct Vector {
    // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    uint16_t code;
    uint16_t number;
    std::vector<uint32_t> numbers; // the numeric block's values, in order
    Fields fields;
    const char* hex;
    // Runs inside the test, not when the table is made, so each call starts with a fresh engine
    // and fresh counters.
    std::function<std::string()> build; // the engine producing it
};

// The block starts at byte 5, after one lead byte, two of code and two of number. A code missing
// from the switch gives an empty list, so a new table entry with numbers needs its case here.
std::vector<uint32_t> NumericValues(uint16_t code, const std::string& d) {
    switch (code) {
    case cmdAnnounce:
    case cmdTopic:
    case cmdTopicQuery: return {ReadU32(d, 5), ReadU32(d, 9)};
    case cmdConfirm: return {ReadU16(d, 5), ReadU16(d, 7)};
    case cmdResend: return {ReadU16(d, 5), ReadU16(d, 7), ReadU16(d, 9)};
    case cmdBell: return {ReadU16(d, 5)};
    default: return {};
    }
}

const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> table = {
        {"chat_line_of_ann", cmdChatLine, 1, {}, {"ann", "Main", "hello"},
         "4B 00 0E 00 01 61 6E 6E 00 4D 61 69 6E 00 68 65 6C 6C 6F 00",
         [] {
             Peer p("ann");
             p.engine.SendChatLine("Main", "hello", "255.255.255.255");
             return p.Last();
         }},
        {"third_confirmation_of_bob", cmdConfirm, 3, {15, 7}, {"bob", "1", ""},
         "4B 00 11 00 03 00 0F 00 07 62 6F 62 00 31 00 00",
         [] {
             // The two bells use up confirmations 1 and 2. The private message then draws number
             // 3, whose block names what it confirms: code 15 and number 7.
             Peer p("bob");
             p.Receive(Datagram(cmdBell, 1, U16(0), {"ann"}), "10.0.0.9");
             p.Receive(Datagram(cmdBell, 2, U16(0), {"ann"}), "10.0.0.9");
             p.Receive(Datagram(cmdPrivate, 7, "", {"ann", "bob", "hi"}), "10.0.0.9");
             return p.Last();
         }},
        {"fourth_bell_of_ann", cmdBell, 4, {2}, {"ann"}, "4B 00 1E 00 04 00 02 61 6E 6E 00",
         [] {
             Peer p("ann");
             p.Receive(Datagram(cmdWhoIs, 1, "", {"bob", "somebody"}), "10.0.0.2");
             // Four bells to bob's address bring the counter to 4; only the last passes 2, the
             // value expected in the block.
             for (int n : {0, 0, 0, 2}) p.engine.SendBell("bob", "10.0.0.2", n);
             return p.Last();
         }},
        {"topic_of_ann", cmdTopic, 1, {0x3B9ACA00, 0x3B9ACA05}, {"ann", "Main", "news"},
         "4B 00 19 00 01 3B 9A CA 00 3B 9A CA 05 61 6E 6E 00 4D 61 69 6E 00 6E 65 77 73 00",
         [] {
             Peer p("ann");
             // The clock counts milliseconds and the datagram seconds. 1,000,000,005 * 1000 does
             // not fit in 32 bits, hence the int64_t.
             p.clock.ms = int64_t{0x3B9ACA05} * 1000;
             p.Receive(Datagram(cmdStatus, 1, "", {"ann", "1"}), "10.0.0.1");
             p.engine.SetTopic("Main", "news", 0x3B9ACA00, p.clock.Now());
             return p.Last();
         }},
        {"first_nick_has_empty_previous_nick", cmdNick, 1, {}, {"", "ann"},
         "4B 00 18 00 01 00 61 6E 6E 00",
         [] {
             Peer p("ann");
             // Takes the front, not Last(), because the constructor goes on to set a status after
             // the nick.
             return p.port.sent.front().second;
         }},
        {"resend_request", cmdResend, 1, {14, 3, 4}, {"ann"},
         "4B 00 14 00 01 00 0E 00 03 00 04 61 6E 6E 00",
         [] {
             Peer p("ann");
             // Chat lines 2 and 5 of bob: 3 and 4 are missing.
             p.Receive(Datagram(cmdChatLine, 2, "", {"bob", "Main", "a"}), "10.0.0.2");
             p.Receive(Datagram(cmdChatLine, 5, "", {"bob", "Main", "b"}), "10.0.0.2");
             return p.Last();
         }},
        {"status_with_description", cmdStatus, 1, {}, {"ann", "4", "away"},
         "4B 00 1B 00 01 61 6E 6E 00 34 00 61 77 61 79 00",
         [] {
             Peer p("ann", std::nullopt);
             // The text is set before the status, so the status datagram already carries it.
             // Number 1 shows that no status datagram went out earlier.
             p.engine.SetStatusText("away");
             p.engine.SetStatus(PeerStatus::DoNotDisturb);
             return p.Last();
         }},
        {"announce_with_two_channels", cmdAnnounce, 1, {1000, 0x3B9ACA05},
         {"ann", "1", "news", "Main", "Cs"},
         "4B 00 0D 00 01 00 00 03 E8 3B 9A CA 05 61 6E 6E 00 31 00 6E 65 77 73 00 4D 61 69 6E 00"
         " 43 73 00",
         [] {
             Peer p("ann");
             p.clock.ms = int64_t{0x3B9ACA05} * 1000;
             p.engine.AddTopic("Main", "news", 1000, "", "", p.clock.Now());
             p.engine.AddTopic("Cs", "", 1000, "", "", p.clock.Now());
             p.engine.Announce(p.clock.Now());
             return p.Last();
         }},
        {"info_answer", cmdInfo, 1, {}, {"ann", " Kelvo 1.0\r\nhi"},
         "4B 00 1D 00 01 61 6E 6E 00 20 4B 65 6C 76 6F 20 31 2E 30 0D 0A 68 69 00",
         [] {
             Peer p("ann");
             p.engine.SetVersionText(" Kelvo 1.0");
             p.engine.SetAboutText("hi");
             // The answer joins the version text and the about text with CR LF in one field,
             // keeping the leading space.
             p.Receive(Datagram(cmdInfoRequest, 1, "", {"bob"}), "10.0.0.2");
             return p.Last();
         }},
    };
    return table;
}

class DatagramVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(DatagramVectors, engine_builds_exactly_these_bytes) {
    EXPECT_EQ(GetParam().build(), Hex(GetParam().hex));
}

TEST_P(DatagramVectors, parse_gives_back_code_number_block_and_fields) {
    const Vector& v = GetParam();
    // Parsing starts from the table's bytes, not from build(), so an error in building cannot hide
    // one in parsing.
    const std::string d = Hex(v.hex);
    EXPECT_EQ(ReadU16(d, 1), v.code);
    EXPECT_EQ(ReadU16(d, 3), v.number);
    EXPECT_EQ(NumericValues(v.code, d), v.numbers);
    EXPECT_EQ(SplitFields(d, FieldOffset(v.code)), v.fields);
}

// Cut anywhere, a datagram yields exactly the fields whose terminator made
// it; padded with bytes that end in no 0x00, it yields the same fields.
TEST_P(DatagramVectors, cut_or_padded_yields_only_whole_fields) {
    const Vector& v = GetParam();
    const std::string d = Hex(v.hex);
    const std::size_t offset = FieldOffset(v.code);
    // Lengths below the offset are tried too and must give no fields. For chat_line_of_ann the
    // fields end at 9, 14 and 20: a cut at 8 yields nothing, at 9 only "ann".
    for (std::size_t len = 0; len <= d.size(); ++len) {
        const std::string cut = d.substr(0, len);
        Fields expected;
        std::size_t end = offset;
        for (const auto& f : v.fields) {
            // The extra one is the terminator: a field counts only when its 0x00 is inside the
            // cut.
            end += f.size() + 1;
            if (end > len) break;
            expected.push_back(f);
        }
        EXPECT_EQ(SplitFields(cut, offset), expected) << "cut at " << len;
    }
    EXPECT_EQ(SplitFields(d + "xyz", offset), v.fields);
}

INSTANTIATE_TEST_SUITE_P(Table, DatagramVectors, ::testing::ValuesIn(Vectors()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fields, bytes_after_last_terminator_are_no_field) {
    EXPECT_EQ(SplitFields(Hex("61 6E 6E 00 78"), 0), (Fields{"ann"}));
    EXPECT_EQ(SplitFields(Hex("00 00"), 0), (Fields{"", ""}));
    EXPECT_EQ(SplitFields(Hex("61 6E 6E"), 0), Fields{});
    EXPECT_EQ(SplitFields(Hex("4B 00 11"), 9), Fields{}); // offset past the end
}

TEST(DatagramNumbers, reads_past_the_end_give_zero) {
    EXPECT_EQ(ReadU16(Hex("4B 00"), 1), 0x0000);
    // Only the missing byte counts as zero: the high byte 01 is there, so the result is 0x0100 and
    // not 0.
    EXPECT_EQ(ReadU16(Hex("4B 01"), 1), 0x0100);
    EXPECT_EQ(ReadU32(Hex("4B 00 0E 00 01"), 3), 0x00010000u);
}

// Each command code's counter starts at its own random number below 32768,
// drawn right after the jitter; the first datagram carries the next one.
TEST(DatagramCounter, counters_start_at_random_numbers_in_the_lower_half) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    random.script = {7};
    // Modulo 0x8000 draw i becomes 1000 * i - 1, so the first datagram of that code carries 1000 *
    // i. Adding 0x8000 keeps the unsigned value from wrapping at i = 0.
    for (uint32_t i = 0; i < 17; ++i) random.script.push_back(1000 * i + 0x8000 - 1);
    ProtocolEngine engine(8177, port, random, clock.Now());
    std::vector<uint32_t> bounds(17, 0x8000);
    bounds.insert(bounds.begin(), 20);
    // Pins number and order of the draws: one below 20 for the jitter, then 17 below 0x8000.
    EXPECT_EQ(random.bounds, bounds);
    engine.SetBroadcastAddress("255.255.255.255");
    engine.SendNickList(); // code 21, the eighth command (18 is none)
    engine.SendChatLine("Main", "x", "255.255.255.255");
    EXPECT_EQ(ReadU16(port.sent[0].second, 3), 7000);
    EXPECT_EQ(ReadU16(port.sent[1].second, 3), 1000);
}

TEST(DatagramCounter, the_65536th_datagram_of_a_code_carries_0_then_1) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    ProtocolEngine engine(8177, port, random, clock.Now());
    engine.SetBroadcastAddress("255.255.255.255");
    for (int i = 0; i < 65537; ++i) engine.SendNickList();
    // An ASSERT, because the indexes below would run past the end of a shorter vector. Entry k
    // carries (k + 1) modulo 65536.
    ASSERT_EQ(port.sent.size(), 65537u);
    EXPECT_EQ(ReadU16(port.sent[0].second, 3), 1);
    EXPECT_EQ(ReadU16(port.sent[65534].second, 3), 65535);
    EXPECT_EQ(ReadU16(port.sent[65535].second, 3), 0);
    EXPECT_EQ(ReadU16(port.sent[65536].second, 3), 1);
    // Counters are per code: another code still starts at 1.
    engine.SendExit();
    EXPECT_EQ(ReadU16(port.sent.back().second, 3), 1);
}

TEST(CutLength, a_cut_never_splits_a_reference) {
    const std::string text = "ab&#128512;c";
    EXPECT_EQ(CutLength(text, 100), text.size());
    EXPECT_EQ(CutLength(text, 2), 2u);
    // The reference fills bytes 2 to 10, so each limit from 3 to 10 falls inside it and the cut
    // moves back to 2. At 11 it fits whole.
    for (size_t max = 3; max < 11; ++max) EXPECT_EQ(CutLength(text, max), 2u) << max;
    EXPECT_EQ(CutLength(text, 11), 11u);
    EXPECT_EQ(CutLength("a&b;cdef", 3), 3u);       // no reference there
    EXPECT_EQ(CutLength("&#38;#65;", 4), 0u);      // the escape goes whole
    EXPECT_EQ(CutLength("&#38;#65;", 7), 7u);      // after it is plain text
    EXPECT_EQ(CutLength("&#;&#12", 5), 5u);        // no digits, no semicolon: no reference
    // The text is 12 bytes long, so the limit drops only the semicolon, yet the whole reference
    // goes. 1114111 is 0x10FFFF, the highest Unicode code point.
    EXPECT_EQ(CutLength("xx&#1114111;", 11), 2u);  // the longest reference
}

} // namespace
} // namespace kelvo::testing
