/*
 * Checks which sound files a SoundNotifier hands to its player and how it edits its own list of
 * lines. Most tests run on a fixture where a set of names replaces the disk and a recording player
 * collects what is played; the last one uses real folders and the notifier's own lookup. The list
 * is both input and result: playing an event can append lines to it and the mute switch changes
 * it. Since the first line of a name rules, the order of lines matters in the setups and the
 * expectations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "chat/SoundNotifier.h"
#include "chat/presentation_fakes.h"

namespace kelvo {
namespace {

using List = std::vector<IniKeyValue>;
namespace fs = std::filesystem;

struct Sounds {
    Sounds() {
        // Answers from the names in files instead of the disk. The set is read at each call, so a
        // test can fill it after construction. The lambda holds this, so a Sounds must not be
        // copied or moved.
        notifier.FileExists = [this](const std::string& path) { return files.count(path) > 0; };
    }
    // Must stay declared above notifier, whose initialiser takes it: members are built in
    // declaration order.
    test::RecordingPlayer player;
    SoundNotifier notifier{player, "/prog"};
    std::set<std::string> files;
};

TEST(SoundNotifier, a_fresh_list_learns_an_event_over_its_first_two_occurrences) {
    Sounds s;
    s.files = {"chat_line.wav"};
    // The first occurrence adds the on_ line, the second the _src line, and the third finds both
    // and plays. The single message call below stops at the first stage, which is why the list
    // ends with on_message and has no message_src.
    s.notifier.PlayEventSound("chat_line");
    s.notifier.PlayEventSound("chat_line");
    EXPECT_TRUE(s.player.Played.empty());
    s.notifier.PlayEventSound("chat_line");
    s.notifier.PlayEventSound("message");
    EXPECT_EQ(s.player.Played, std::vector<std::string>{"chat_line.wav"});
    EXPECT_EQ(s.notifier.Sounds, (List{{"mute", "0"},
                                       {"on_chat_line", "1"},
                                       {"chat_line_src", "chat_line.wav"},
                                       {"on_message", "1"}}));
}

TEST(SoundNotifier, mute_and_per_event_switches) {
    const List onBoth = {{"on_chat_line", "1"}, {"chat_line_src", "c.wav"}, {"on_message", "1"},
                         {"message_src", "m.wav"}};
    struct Case {
        const char* name;
        List extra;
        std::vector<std::string> played;
    };
    // Both switches look for the value 1, with opposite results for other text: mute=yes leaves
    // the sound on, but on_chat_line=true leaves the event off.
    const std::vector<Case> cases = {
        {"sound on", {{"mute", "0"}}, {"c.wav", "m.wav"}},
        {"muted", {{"mute", "1"}}, {}},
        {"muted, name in another case", {{"Mute", "1"}}, {}},
        {"mute with another value", {{"mute", "yes"}}, {"c.wav", "m.wav"}},
        {"chat lines off", {{"mute", "0"}, {"on_chat_line", "0"}}, {"m.wav"}},
        {"chat lines with another value", {{"mute", "0"}, {"ON_CHAT_LINE", "true"}}, {"m.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sounds s;
        s.files = {"c.wav", "m.wav"};
        // The first line of a name rules, so the switch goes in front.
        s.notifier.Sounds = c.extra;
        s.notifier.Sounds.insert(s.notifier.Sounds.end(), onBoth.begin(), onBoth.end());
        // The lists are complete, so no call may add to them. This also catches a second mute line
        // being added because Mute was not recognised in another case.
        const List before = s.notifier.Sounds;
        s.notifier.PlayEventSound("chat_line");
        s.notifier.PlayEventSound("message");
        EXPECT_EQ(s.player.Played, c.played);
        EXPECT_EQ(s.notifier.Sounds, before);
    }
}

TEST(SoundNotifier, an_empty_file_line_is_kept_and_a_default_added_at_every_occurrence) {
    Sounds s;
    s.files = {"confirm.wav"};
    // The blank confirm_src is the first line of its name, so it hides the default appended behind
    // it. Each call therefore finds no file again and appends once more: two calls leave three
    // confirm_src lines.
    s.notifier.Sounds = {{"mute", "0"}, {"on_confirm", "1"}, {"confirm_src", ""}};
    s.notifier.PlayEventSound("confirm");
    s.notifier.PlayEventSound("confirm");
    EXPECT_TRUE(s.player.Played.empty());
    EXPECT_EQ(s.notifier.Sounds, (List{{"mute", "0"},
                                       {"on_confirm", "1"},
                                       {"confirm_src", ""},
                                       {"confirm_src", "confirm.wav"},
                                       {"confirm_src", "confirm.wav"}}));
}

TEST(SoundNotifier, bells_by_number_add_nothing) {
    Sounds s;
    s.files = {"b2.wav"};
    s.notifier.Sounds = {{"mute", "1"}};
    s.notifier.Bells = {{"2", "b2.wav"}, {"3", "gone.wav"}, {"4", ""}};
    // Bell 2 plays at both its calls although the list says mute=1, so bells ignore the mute. Bell
    // 3 names a file that is not there, 4 is blank and 5 has no line; none of them plays.
    for (int n : {2, 3, 4, 5, 2}) s.notifier.PlayBell(n);
    EXPECT_EQ(s.player.Played, std::vector<std::string>(2, "b2.wav"));
    EXPECT_EQ(s.notifier.Bells.size(), 3u);
}

TEST(SoundNotifier, mute_switch_and_status_sets) {
    struct Case {
        List list;
        SoundNotifier::MuteIcon before, after;
        List listAfter;
    };
    using Icon = SoundNotifier::MuteIcon;
    const std::vector<Case> cases = {
        // No mute line yet: the click mutes all the same.
        {{}, Icon::None, Icon::Muted, {{"mute", "1"}}},
        {{{"on_message", "1"}}, Icon::None, Icon::Muted, {{"on_message", "1"}, {"mute", "1"}}},
        {{{"mute", "0"}}, Icon::SoundOn, Icon::Muted, {{"mute", "1"}}},
        {{{"mute", ""}}, Icon::SoundOn, Icon::Muted, {{"mute", "1"}}},
        {{{"mute", "1"}}, Icon::Muted, Icon::SoundOn, {{"mute", "0"}}},
    };
    for (const auto& c : cases) {
        Sounds s;
        s.notifier.LoadSet(c.list);
        EXPECT_EQ(s.notifier.CurrentMuteIcon(), c.before);
        // Switching mutes unless the value is already 1: a missing line, 0 and a blank all become
        // 1. A missing line is appended, an existing one is changed in place.
        EXPECT_EQ(s.notifier.ToggleMute(), c.after);
        EXPECT_EQ(s.notifier.CurrentMuteIcon(), c.after);
        EXPECT_EQ(s.notifier.Sounds, c.listAfter);
    }
    EXPECT_EQ(SoundNotifier::SoundSetSection(PeerStatus::Active), "SOUNDS0");
    EXPECT_EQ(SoundNotifier::SoundSetSection(PeerStatus::DoNotDisturb), "SOUNDS1");
    EXPECT_EQ(SoundNotifier::SoundSetSection(PeerStatus::Offline), "SOUNDS2");
    EXPECT_EQ(SoundNotifier::SoundSetSection(PeerStatus::Away), "");
    EXPECT_EQ(SoundNotifier::SoundSetSection(PeerStatus::ScreenSaver), "");
}

// Real files: a program folder with its "sounds", and a current directory.
class SoundFiles : public ::testing::Test {
protected:
    SoundFiles() {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("kelvo-sounds-" + std::to_string(::getpid()));
        fs::create_directories(root / "prog" / "sounds");
        fs::create_directories(root / "cwd");
        for (const fs::path& f : {root / "prog" / "sounds" / "only.wav", root / "prog" / "sounds" / "both.wav",
                                  root / "cwd" / "both.wav", root / "elsewhere.wav",
                                  root / "prog" / "sounds" / "\xD0\xB7\xD0\xB2\xD0\xBE\xD0\xBD.wav"})  // звон
            std::ofstream(f) << "RIFF";
        // The current directory belongs to the whole process, so it is saved here and put back in
        // the destructor for the tests that follow.
        saved = fs::current_path();
        fs::current_path(root / "cwd");
    }
    ~SoundFiles() override {
        // Goes first, because until then the current directory lies inside the tree that is about
        // to be deleted.
        fs::current_path(saved);
        fs::remove_all(root);
    }
    fs::path root, saved;
};

TEST_F(SoundFiles, a_name_is_looked_up_in_the_current_folder_then_in_sounds) {
    const std::string sounds = (root / "prog" / "sounds").string() + "/";
    // The current folder wins: both.wav exists in both places and is played under its bare name.
    // An absolute path is used as it stands. The last row shows that existing is not enough, since
    // .. is a folder and plays nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"only.wav", sounds + "only.wav"},
        {"both.wav", "both.wav"},
        {(root / "elsewhere.wav").string(), (root / "elsewhere.wav").string()},
        {"\xE7\xE2\xEE\xED.wav", sounds + "\xD0\xB7\xD0\xB2\xD0\xBE\xD0\xBD.wav"},  // Windows-1251 in chat.ini
        {"missing.wav", ""},
        {"..", ""},
    };
    for (const auto& [file, played] : cases) {
        SCOPED_TRACE(file);
        test::RecordingPlayer player;
        SoundNotifier notifier(player, (root / "prog").string());
        notifier.Sounds = {{"mute", "0"}, {"on_message", "1"}, {"message_src", file}};
        // The same name is tried as an event and as a bell, so a file that is found must be played
        // twice under the same path.
        notifier.Bells = {{"1", file}};
        notifier.PlayEventSound("message");
        notifier.PlayBell(1);
        EXPECT_EQ(player.Played, played.empty() ? std::vector<std::string>{} : std::vector<std::string>(2, played));
    }
}

} // namespace
} // namespace kelvo
