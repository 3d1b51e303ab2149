/*
 * Tests how Kelvo starts with the desktop session: which config folder is chosen, how the
 * program's path is written into the Exec line, and how SyncAutoStart writes and removes
 * autostart/kelvo.desktop. Most file tests pass a temporary folder as the config home. The last
 * one goes through the environment instead, so it changes XDG_CONFIG_HOME and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AutoStart.h"
#include "platform/temp_folder.h"

namespace kelvo {
namespace {

// A relative or empty first argument counts as unset. With no absolute home either, the result is
// empty, so no path ever depends on the current folder.
TEST(AutoStart, config_home_is_an_absolute_xdg_config_home_else_home_dot_config) {
    EXPECT_EQ(XdgConfigHome("/cfg", "/home/ann"), "/cfg");
    EXPECT_EQ(XdgConfigHome("relative", "/home/ann"), "/home/ann/.config");
    EXPECT_EQ(XdgConfigHome("", "/home/ann"), "/home/ann/.config");
    EXPECT_EQ(XdgConfigHome(nullptr, "/home/ann"), "/home/ann/.config");
    EXPECT_EQ(XdgConfigHome(nullptr, nullptr), "");
    EXPECT_EQ(XdgConfigHome(nullptr, "relative"), "");
}

// The Exec value as written to the file: quoted per argument, then escaped
// as a string value (so a backslash of the quoting is doubled again).
TEST(AutoStart, exec_argument_is_quoted_and_escaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/kelvo", R"("/usr/bin/kelvo")"},
        {"/opt/Kelvo Chat/kelvo", R"("/opt/Kelvo Chat/kelvo")"},
        {"/x$HOME/kelvo", R"("/x\\$HOME/kelvo")"},
        {"/x\"y/kelvo", R"("/x\\"y/kelvo")"},
        {"/x`y`/kelvo", R"("/x\\`y\\`/kelvo")"},
        {"/x\\y/kelvo", R"("/x\\\\y/kelvo")"},
        {"/100%/kelvo", R"("/100%%/kelvo")"},
        {"/a\tb\nc/kelvo", R"("/a\tb\nc/kelvo")"},
        {"/it's;&|<>~*?#/kelvo", R"("/it's;&|<>~*?#/kelvo")"},
    };
    for (const auto& [path, exec] : cases) EXPECT_EQ(DesktopExecArgument(path), exec) << path;
}

TEST(AutoStart, on_writes_the_entry_and_off_removes_it) {
    TempFolder home;
    const std::string entry = home.File("autostart/kelvo.desktop");
    ASSERT_TRUE(SyncAutoStart(true, "/opt/Kelvo Chat/kelvo", home.Path()));
    EXPECT_EQ(home.Read("autostart/kelvo.desktop"),
              "[Desktop Entry]\nType=Application\nName=Kelvo\nExec=\"/opt/Kelvo Chat/kelvo\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");

    // A copy moved elsewhere points the entry at itself.
    ASSERT_TRUE(SyncAutoStart(true, "/usr/local/bin/kelvo", home.Path()));
    EXPECT_NE(home.Read("autostart/kelvo.desktop").find("Exec=\"/usr/local/bin/kelvo\"\n"), std::string::npos);

    EXPECT_TRUE(SyncAutoStart(false, "/usr/local/bin/kelvo", home.Path()));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Switching off with no entry there counts as success, so a caller need not check first.
    EXPECT_TRUE(SyncAutoStart(false, "/usr/local/bin/kelvo", home.Path()));
}

TEST(AutoStart, a_folder_that_cannot_be_written_reports_false_and_leaves_things_alone) {
    TempFolder home;
    // A plain file where the folder should be makes the write fail even for root, whom folder
    // permissions would not stop.
    home.Write("autostart", "not a folder");
    EXPECT_FALSE(SyncAutoStart(true, "/usr/bin/kelvo", home.Path()));
    EXPECT_EQ(home.Read("autostart"), "not a folder");
    EXPECT_FALSE(SyncAutoStart(true, "/usr/bin/kelvo", ""));
}

TEST(AutoStart, this_executable_in_the_environments_config_home) {
    TempFolder home;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    const bool written = SyncAutoStart(true);
    const std::string text = home.Read("autostart/kelvo.desktop");
    const bool removed = SyncAutoStart(false);
    // The environment is restored before the first check. A variable that was unset is unset
    // again, not left empty.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_TRUE(written);
    // On Linux this link names the running binary, here the test program, which is the path the
    // one-argument SyncAutoStart has to write.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.find("Exec=" + DesktopExecArgument(self) + "\n"), std::string::npos) << text;
    EXPECT_TRUE(removed);
    EXPECT_FALSE(std::filesystem::exists(home.File("autostart/kelvo.desktop")));
}

} // namespace
} // namespace kelvo
