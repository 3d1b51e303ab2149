/*
 * Checks what a save puts on disk and what reading it back gives, using a real chat.ini in a
 * temporary folder. Typically a test fills the file through Loaded, changes the returned
 * ChatSettings and passes them to SaveSettings with the live status and a flag for a full or a
 * short save. It then looks at the raw bytes, the parsed document or a second read. The fixture's
 * path is the state these steps share, so load, save and reread have to follow in that order. The
 * closing tests cover the writers of single keys and a path that cannot be read as a file.
 */
#include "chat/SaveSettings.h"

#include <gtest/gtest.h>

#include "chat/CommaList.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"
#include "settings_fixture.h"

namespace kelvo {
namespace {

using Items = std::vector<std::string>;

class Save : public ::testing::Test {
protected:
    Save() : mis(TestCatalogue()) {}

    // What the window holds after start-up from `file`: the channel tabs
    // carry the console tab "#" first.
    ChatSettings Loaded(const std::string& file) {
        // Puts `file` on disk before reading, so a loop that calls this per case starts that case
        // from its own text and not from what the last save wrote.
        folder.Write("chat.ini", file);
        ChatSettings s = ReadSettings(IniFile(path).Document(), TestInputs(mis));
        // A save writes Channels as held, so the "#" added here ends up in the file as
        // Chanels=#,Main,... and a later read must not turn it into a second console tab.
        s.Channels = ChannelTabCaptions(s.Channels);
        return s;
    }
    // Leaves the channels as read: pass them through ChannelTabCaptions before comparing them with
    // what Loaded returned.
    ChatSettings Reread() { return ReadSettings(IniFile(path).Document(), TestInputs(mis)); }
    IniDocument File() { return IniFile(path).Document(); }

    MessageCatalogue mis;
    TempFolder folder;
    // Initialised from folder, so it has to stay declared after it: members are built in
    // declaration order.
    std::string path = folder.File("chat.ini");
};

TEST_F(Save, short_save_writes_its_keys_in_order_then_history_then_the_window_choices) {
    ChatSettings s = Loaded("");
    s.MyIP = "10.0.0.2";
    s.MessageNickLinks = true;
    s.MyState = PeerStatus::DoNotDisturb;
    s.MyStateDescr = "busy";
    // Newest first: index 0 becomes z0. The line break is stored as /n, since a raw one would
    // split the entry over two lines of the file.
    s.SentTexts = {"newest\r\nline", "older"};
    s.MyName = "ann";
    s.MyNicks = {"bob", "ann"};
    s.Sounds = {{"mute", "1"}, {"on_chat_line", "1"}};
    // Set, like AutoStart below, to a value that would show if written: the expected text has
    // neither key, as both belong to the full save.
    s.About = "not written";
    s.AutoStart = true;
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::DoNotDisturb, false));
    // Comparing the whole file pins the order of keys and sections and the CRLF endings as well as
    // the values. Keys not set above come from what an empty file loads as; MyState=4 is
    // DoNotDisturb.
    EXPECT_EQ(folder.Read("chat.ini"),
              "[Main]\r\n"
              "Broadcast=255.255.255.255\r\n"
              "MyIP=10.0.0.2\r\n"
              "Chanels=#,Main,Cs,Quake,StarCraft\r\n"
              "MultiLineH=50\r\n"
              "SingleLineH=25\r\n"
              "ChanelHotNik=0\r\n"
              "MessagesHotNik=1\r\n"
              "FormH=576\r\n"
              "FormW=655\r\n"
              "FormL=233\r\n"
              "FormT=107\r\n"
              "MyState=4\r\n"
              "MyStateDescr=busy\r\n"
              "CustomColors=ColorA=FF0000,ColorB=00FF00,ColorC=0000FF\r\n"
              "MyName=ann\r\n"
              "MyNiks=bob,ann\r\n"
              "[HISTORY]\r\n"
              "z0=newest/nline\r\n"
              "z1=older\r\n"
              "[SOUNDS]\r\n"
              "mute=1\r\n"
              "on_chat_line=1\r\n");
}

TEST_F(Save, full_save_adds_the_dialog_settings_and_lists) {
    ChatSettings s = Loaded("");
    s.Smileys = {{":)", "0"}, {";)", "1"}};
    s.Language = "english.lng";
    s.MyName = "bob";
    s.About = "PC1\r\nbob";
    s.MyNicks = {"bob", "John Smith"};
    s.MyColor = 0x0000FF;
    s.Sounds = {{"mute", "0"}};
    s.Bells = {{"1", "ring.wav"}};
    s.StatusRules = {{"quake.exe", "4"}, {"Descr_quake.exe", "playing"}};
    s.Topics = {{"Main", "Hello", 1600000000, "10.0.0.5", "Bob"}};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    std::string file = folder.Read("chat.ini");
    std::string tail = file.substr(file.find("CustomColors="));
    EXPECT_EQ(tail,
              "CustomColors=ColorA=FF0000,ColorB=00FF00,ColorC=0000FF\r\n"
              "Language=english.lng\r\n"
              "MyName=bob\r\n"
              "About=PC1/nbob\r\n"
              "MyNiks=bob,\"John Smith\"\r\n"
              "ShowBallonIfNotFocused=1\r\n"
              "DesableMultiMessage=0\r\nConversationPerPerson=1\r\n"
              "MyColor=0000FF\r\n"
              "AutoStart=0\r\n"
              "KeepHistory=1\r\n"
              "HistoryDays=0\r\n"
              "HistoryLines=200\r\n"
              "HistoryMaxMB=1024\r\n"
              "FilePort=8178\r\n"
              "[smiles]\r\n:)=0\r\n;)=1\r\n"
              "[SOUNDS]\r\nmute=0\r\n"
              "[BELLS]\r\n1=ring.wav\r\n"
              "[STATES]\r\nquake.exe=4\r\nDescr_quake.exe=playing\r\n"
              "[Topics]\r\nMain=Hello\r\nMain_time=1600000000\r\nMain_ip=10.0.0.5\r\nMain_uname=Bob\r\n");
}

TEST_F(Save, round_trips_of_the_edge_cases) {
    ChatSettings s = Loaded("");
    s.MyNicks = {"John Smith"};
    // A list of one empty string must not come back as an empty list, nor the single blank below
    // as an empty text.
    s.CustomColors = {""};
    s.MyStateDescr = " ";
    s.About = "first line\r\nsecond line";
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    EXPECT_EQ(File().ReadString("Main", "Chanels", ""), "#,Main,Cs,Quake,StarCraft");
    EXPECT_EQ(File().ReadString("Main", "About", ""), "first line/nsecond line");

    ChatSettings again = Reread();
    EXPECT_EQ(ChannelTabCaptions(again.Channels), (Items{"#", "Main", "Cs", "Quake", "StarCraft"}));
    EXPECT_EQ(again.MyNicks, Items{"John Smith"});
    EXPECT_EQ(again.CustomColors, Items{""});
    EXPECT_EQ(again.MyStateDescr, " ");
    EXPECT_EQ(again.About, "first line\r\nsecond line");
    EXPECT_EQ(again.Topics.size(), 4u);
}

TEST_F(Save, the_history_settings_round_trip_with_their_defaults_and_bounds) {
    struct Case {
        const char* file;  // the Main lines read
        HistorySettings read;
    };
    // Fields are keep, days, lines and megabytes. Numbers out of range move to the nearest bound
    // (-5 days to 0, 999999 lines to 10000, -1 MB to 0), while text that is no number, or an empty
    // value, gives the default.
    const Case cases[] = {
        {"", {true, 0, 200, 1024}},
        {"KeepHistory=0\r\nHistoryDays=30\r\nHistoryLines=50\r\nHistoryMaxMB=0\r\n", {false, 30, 50, 0}},
        {"HistoryDays=-5\r\nHistoryLines=999999\r\nHistoryMaxMB=-1\r\n", {true, 0, 10000, 0}},
        {"HistoryDays=soon\r\nHistoryLines=\r\nHistoryMaxMB=lots\r\n", {true, 0, 200, 1024}},
    };
    for (const Case& c : cases) {
        ChatSettings s = Loaded(std::string("[Main]\r\n") + c.file);
        EXPECT_EQ(s.History, c.read) << c.file;
        ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
        EXPECT_EQ(Reread().History, c.read) << c.file;
    }
    ChatSettings s = Loaded("");
    // Zero lines is a setting of its own and must not fall back to 200. The fourth field is left
    // to its default here and in the comparison.
    s.History = {false, 7, 0};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    EXPECT_EQ(Reread().History, (HistorySettings{false, 7, 0}));
}

TEST_F(Save, the_file_port_round_trips_and_a_port_that_cannot_be_reads_as_the_default) {
    // Unlike the history numbers, a bad port is not moved to a bound but replaced by 8178. The
    // range has to be checked before narrowing to 16 bits, where 65536 would wrap to 0 and -1 to
    // 65535, a port that the third case accepts.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"", 8178}, {"FilePort=9000\r\n", 9000}, {"FilePort=65535\r\n", 65535},
        {"FilePort=0\r\n", 8178}, {"FilePort=65536\r\n", 8178}, {"FilePort=-1\r\n", 8178},
        {"FilePort=tcp\r\n", 8178},
    };
    for (const auto& [lines, port] : cases) {
        ChatSettings s = Loaded(std::string("[Main]\r\n") + lines);
        EXPECT_EQ(s.FilePort, port) << lines;
        ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
        EXPECT_EQ(Reread().FilePort, port) << lines;
    }
}

// The neighbours live in a section of their own, which a file that never
// had any does not get; emptying the list empties the key.
TEST_F(Save, the_neighbours_round_trip_in_their_own_section) {
    ChatSettings s = Loaded("[Main]\r\n");
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    EXPECT_FALSE(File().SectionExists("Network"));
    s.Neighbours = {"198.51.100.0/24", "203.0.113.7", "office.example"};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    // The fallback "?" tells a key that is absent from one that is present but empty, which
    // matters after the clear below.
    EXPECT_EQ(File().ReadString("Network", "Neighbours", "?"), "198.51.100.0/24,203.0.113.7,office.example");
    EXPECT_EQ(Reread().Neighbours, s.Neighbours);
    // The section exists by now, so the empty list has to overwrite the key; skipping it as on the
    // first save would bring the old neighbours back at the next read.
    s.Neighbours.clear();
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    EXPECT_EQ(File().ReadString("Network", "Neighbours", "?"), "");
    EXPECT_TRUE(Reread().Neighbours.empty());
}

TEST_F(Save, closing_while_inactive_saves_status_one) {
    ChatSettings s = Loaded("");
    s.MyState = PeerStatus::DoNotDisturb;
    // The status argument wins over MyState: Away is saved as 1 although MyState is DoNotDisturb.
    // The second call, with the same settings, gives 4.
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Away, false));
    EXPECT_EQ(File().ReadString("Main", "MyState", ""), "1");
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::DoNotDisturb, false));
    EXPECT_EQ(File().ReadString("Main", "MyState", ""), "4");
}

TEST_F(Save, erased_sections_are_rewritten_and_lists_remove_nothing) {
    ChatSettings s = Loaded(
        "[Custom]\r\nkept=yes\r\n"
        "[HISTORY]\r\nz0=a\r\nz1=b\r\nz2=c\r\n"
        "[SOUNDS]\r\non_message=1\r\nold_event=1\r\n"
        "[STATES]\r\ngame.exe=5\r\n"
        "[Topics]\r\nQuake=old\r\nQuake_time=5\r\n");
    s.SentTexts = {"x"};
    s.Sounds = {{"on_message", "0"}};
    s.StatusRules.clear();
    s.Topics = {{"Main", "Hello", 1600000000, "10.0.0.5", "Bob"}};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    IniDocument f = File();
    EXPECT_EQ(f.SectionValues("HISTORY"), (std::vector<IniKeyValue>{{"z0", "x"}}));
    // SOUNDS is updated key by key: on_message changes in its place and old_event, which the
    // settings no longer name, survives. HISTORY, STATES and Topics are replaced as a whole.
    EXPECT_EQ(f.SectionValues("SOUNDS"), (std::vector<IniKeyValue>{{"on_message", "0"}, {"old_event", "1"}}));
    EXPECT_FALSE(f.SectionExists("STATES"));
    EXPECT_EQ(f.SectionValues("Topics"),
              (std::vector<IniKeyValue>{
                  {"Main", "Hello"}, {"Main_time", "1600000000"}, {"Main_ip", "10.0.0.5"}, {"Main_uname", "Bob"}}));
    EXPECT_EQ(f.ReadString("Custom", "kept", ""), "yes");
}

// With the conversation history off, what the user sent stays in memory:
// neither save writes it, and what an earlier save wrote goes.
TEST_F(Save, sent_texts_are_written_only_while_the_history_is_kept) {
    for (const bool full : {false, true})
        for (const bool keep : {true, false}) {
            ChatSettings s = Loaded("[HISTORY]\r\nz0=earlier\r\n");
            s.History.Keep = keep;
            s.SentTexts = {"offrecord banana line", "earlier"};
            ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, full));
            const std::vector<IniKeyValue> expected =
                keep ? std::vector<IniKeyValue>{{"z0", "offrecord banana line"}, {"z1", "earlier"}}
                     : std::vector<IniKeyValue>{};
            EXPECT_EQ(File().SectionValues("HISTORY"), expected) << "full " << full << ", keep " << keep;
            EXPECT_EQ(folder.Read("chat.ini").find("banana") != std::string::npos, keep);
        }
    Loaded("[Main]\r\nMyName=ann\r\n[HISTORY]\r\nz0=x\r\n");  // "Clear history"
    ASSERT_TRUE(ForgetSentTexts(path));
    EXPECT_FALSE(File().SectionExists("HISTORY"));
    EXPECT_EQ(File().ReadString("Main", "MyName", ""), "ann");
}

TEST_F(Save, a_refused_entry_ends_its_step_only) {
    ChatSettings s = Loaded("");
    // Smileys stop at the refused key: "[x" would read as a section header, and ":(" after it is
    // not written. SaveSettings still returns true and goes on with the next lists.
    s.Smileys = {{":)", "0"}, {"[x", "1"}, {":(", "2"}};
    s.Topics = {{"Main", "a", 1, "", ""}, {"Bad=Name", "b", 2, "", ""}, {"Cs", "c", 3, "", ""}};
    s.Bells = {{"1", "one.wav"}};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    IniDocument f = File();
    EXPECT_EQ(f.KeyNames("smiles"), Items{":)"});
    // Topics skip the bad name and carry on, so Cs is written although it follows Bad=Name.
    EXPECT_EQ(f.KeyNames("Topics"),
              (Items{"Main", "Main_time", "Main_ip", "Main_uname", "Cs", "Cs_time", "Cs_ip", "Cs_uname"}));
    EXPECT_EQ(f.ReadString("BELLS", "1", ""), "one.wav");
    EXPECT_EQ(f.SectionNames(), (Items{"Main", "smiles", "BELLS", "Topics"}));
}

// A channel whose name cannot be a key loses no other channel's topic,
// wherever it stands.
TEST_F(Save, every_channel_that_can_be_written_keeps_its_topic) {
    struct Case { const char* name; std::vector<std::string> channels; Items written; };
    // A name is refused if it is empty, holds "=" or starts with a bracket; " [y" shows that a
    // blank in front does not help. In the last case nothing is left to write.
    const Case cases[] = {
        {"bracket_first", {"[RU]Quake", "Main", "Cs"}, {"Main", "Cs"}},
        {"equals_between", {"Main", "a=b", "Cs"}, {"Main", "Cs"}},
        {"empty_last", {"Main", "Cs", ""}, {"Main", "Cs"}},
        {"only_bad", {"[x]", "=", " [y"}, {}},
    };
    for (const Case& c : cases) {
        // The old topic must go in every case, even where no new one can be written.
        ChatSettings s = Loaded("[Topics]\r\nOld=kept before the save\r\n");
        s.Topics.clear();
        for (const std::string& channel : c.channels)
            s.Topics.push_back({channel, "topic of " + channel, 7, "10.0.0.5", "Bob"});
        ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true)) << c.name;
        IniDocument f = File();
        Items channels;
        for (const auto& [key, value] : f.SectionValues("Topics")) {
            if (key.find('_') != std::string::npos) continue;
            channels.push_back(key);
            EXPECT_EQ(value, "topic of " + key) << c.name;
            EXPECT_EQ(f.ReadString("Topics", key + "_uname", ""), "Bob") << c.name;
        }
        EXPECT_EQ(channels, c.written) << c.name;
    }
}

TEST_F(Save, a_topic_from_the_network_stays_on_its_line) {
    ChatSettings s = Loaded("");
    // Written raw, this text would open a second [Main] section and set MyName from a peer's
    // topic. The save puts one blank for each line break, whether "\r\n" or "\n".
    s.Topics = {{"Main", "hi\r\n[Main]\r\nMyName=evil", 1, "10.0.0.9", "mallory\n[x]"}};
    ASSERT_TRUE(SaveSettings(path, s, PeerStatus::Active, true));
    IniDocument f = File();
    EXPECT_EQ(f.ReadString("Topics", "Main", ""), "hi [Main] MyName=evil");
    EXPECT_EQ(f.ReadString("Topics", "Main_uname", ""), "mallory [x]");
    EXPECT_EQ(f.SectionNames(), (Items{"Main", "smiles", "Topics"}));  // smiles: the shipped table
}

TEST_F(Save, single_key_writers_change_only_their_key) {
    folder.Write("chat.ini", "[Main]\r\nMyName=bob\r\n[SOUNDS1]\r\nmute=0\r\nold=1\r\n");
    ASSERT_TRUE(SaveStartHidden(path, true));
    EXPECT_EQ(File().ReadString("Main", "StartHidden", ""), "1");
    ASSERT_TRUE(SaveStartHidden(path, false));
    EXPECT_EQ(File().ReadString("Main", "StartHidden", ""), "0");
    ASSERT_TRUE(SaveMultiLineH(path, 80));
    ASSERT_TRUE(SaveSingleLineH(path, 30));
    ASSERT_TRUE(SaveState4(path, "in a meeting"));
    ASSERT_TRUE(SaveState5(path, "gone home"));
    // Works on the section it is given: mute changes in place, old stays and on_bell is added at
    // the end.
    ASSERT_TRUE(SaveSoundSet(path, "SOUNDS1", {{"mute", "1"}, {"on_bell", "1"}}));
    EXPECT_EQ(folder.Read("chat.ini"),
              "[Main]\r\nMyName=bob\r\nStartHidden=0\r\nMultiLineH=80\r\nSingleLineH=30\r\n"
              "state4=in a meeting\r\nstate5=gone home\r\n"
              "[SOUNDS1]\r\nmute=1\r\nold=1\r\non_bell=1\r\n");
}

TEST_F(Save, unreadable_file_is_left_alone) {
    // A directory under the file's name cannot be opened as a file, which gives a read failure
    // without touching permissions.
    std::filesystem::create_directory(path);
    // Reads an empty document because Loaded would first have to write to the path.
    ChatSettings s = ReadSettings(IniDocument(), TestInputs(mis));
    EXPECT_FALSE(SaveSettings(path, s, PeerStatus::Active, true));
    EXPECT_FALSE(SaveStartHidden(path, true));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
} // namespace kelvo
