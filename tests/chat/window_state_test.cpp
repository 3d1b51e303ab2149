/*
 * Checks the rules of the chat window and its notices without opening a window. WindowState is
 * driven by calls that stand for window events, then asked for its answer or, for the start flag,
 * checked through the ini file it wrote. The notice tests pass settings and peer text to NoticeFor
 * and PlainFirstLine and compare what comes back by value.
 */
#include <gtest/gtest.h>

#include "chat/DesktopNotice.h"
#include "chat/WindowState.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"

namespace kelvo {
namespace {

TEST(WindowState, start_hidden_follows_the_activation_between_the_programs_windows) {
    TempFolder folder;
    const std::string ini = folder.File("chat.ini");
    // Opens the ini file anew at each call, so the checks see what has reached the disk and not
    // what the WindowState object remembers. The "?" default tells a missing key from a stored 0.
    const auto startHidden = [&] { return IniFile(ini).Document().ReadString("Main", "StartHidden", "?"); };
    WindowState state(ini);
    state.DeactivatedToOwnWindow();  // the settings dialog opens
    EXPECT_EQ(startHidden(), "1");
    state.ActivatedFromOwnWindow();  // and closes
    EXPECT_EQ(startHidden(), "0");
    state.DeactivatedToOwnWindow();  // exit while it is open: the next start is hidden
    EXPECT_EQ(startHidden(), "1");

    EXPECT_TRUE(WindowState::StartsHidden(true, true));
    EXPECT_FALSE(WindowState::StartsHidden(true, false)) << "no tray to bring the window back";
    EXPECT_FALSE(WindowState::StartsHidden(false, true));
}

TEST(WindowState, once_exiting_hiding_neither_closes_the_dialog_nor_minimises) {
    WindowState state("/nonexistent/chat.ini");
    using Steps = WindowState::HideSteps;
    // Before exit the first step follows the argument and the second is on either way; after
    // SetExiting both are off even for true.
    EXPECT_EQ(state.StepsToHide(true), (Steps{true, true}));
    EXPECT_EQ(state.StepsToHide(false), (Steps{false, true}));
    state.SetExiting();  // the exit button
    EXPECT_EQ(state.StepsToHide(true), (Steps{false, false}));
    EXPECT_TRUE(state.Exiting());
}

TEST(WindowState, program_menu_and_about) {
    const auto& menu = WindowState::ProgramMenu();
    ASSERT_EQ(menu.size(), 6u);
    const ProgramCommand order[] = {ProgramCommand::About,     ProgramCommand::Help,    ProgramCommand::Update,
                                    ProgramCommand::Separator, ProgramCommand::Restore, ProgramCommand::Exit};
    // The array has six entries, so the size assertion above must end the test before this loop
    // could index past it.
    for (std::size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].Command, order[i]);
    EXPECT_EQ(static_cast<int>(ProgramCommand::Exit), 1028);
    // Searching backwards from position 0 can match only at the very start. That prefix is 7
    // characters long, so a size above 7 means some text follows it.
    EXPECT_EQ(WindowState::AboutText().rfind(" Kelvo ", 0), 0u);
    EXPECT_GT(WindowState::AboutText().size(), 7u);
}

TEST(DesktopNotice, shown_only_when_on_and_the_window_is_not_active) {
    struct Case {
        const char* name;
        NoticeEvent event;
        NoticeSettings settings;
        bool windowActive;
        bool shown;
    };
    const Case cases[] = {
        {"private", NoticeEvent::PrivateMessage, {true}, false, true},
        {"to all", NoticeEvent::MultiMessage, {true}, false, true},
        {"bell", NoticeEvent::Bell, {true}, false, true},
        {"off", NoticeEvent::PrivateMessage, {false}, false, false},
        {"window active", NoticeEvent::PrivateMessage, {true}, true, false},
    };
    for (const Case& c : cases) {
        const auto notice = NoticeFor(c.event, c.settings, c.windowActive, "bob", "#^000000hi", "[12:00:00] <-bob");
        EXPECT_EQ(notice.has_value(), c.shown) << c.name;
        if (notice) {
            EXPECT_EQ(*notice, (DesktopNotice{"bob", "hi", "[12:00:00] <-bob"})) << c.name;
        }
    }
    // A peer's control characters reach neither the title nor the body.
    const auto bell = NoticeFor(NoticeEvent::Bell, {true}, false, "bo\x07" "b\x1B", "\x07ring", "");
    ASSERT_TRUE(bell);
    // The nick's literal is split after \x07 because b is a hex digit and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(*bell, (DesktopNotice{"bob", "ring", ""}));
}

TEST(DesktopNotice, the_first_line_without_colour_markers) {
    const std::pair<const char*, const char*> cases[] = {
        {"#^000000hello\r\nsecond", "hello"},
        {"#^FF0000red #^00ff00green", "red green"},
        {"#^000000\r\n#^FF0000after a break", "after a break"},
        {"#^ZZ0000not a marker", "#^ZZ0000not a marker"},
        {"<b>as typed</b> & :-)", "<b>as typed</b> & :-)"},
        {"short #^12", "short #^12"},
        {"bell\x07 and \x1B[31mescape\tend", "bell and [31mescapeend"},
        {"", ""},
    };
    // A line holding nothing but a marker is passed over, so the third case yields its second
    // line. A marker needs six hex digits, which is why #^12 stays.
    for (const auto& [markup, plain] : cases) EXPECT_EQ(PlainFirstLine(markup), plain) << markup;
}

} // namespace
} // namespace kelvo
