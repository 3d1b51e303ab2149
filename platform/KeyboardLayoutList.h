#pragma once
// Which keyboard layouts the session types with, as XKB names ("us",
// "ru(phonetic)"), and the name of each layout's language for a menu.

#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyboardLayout.h"

namespace kelvo {

// The session's layouts in the session's order, the first being the one
// a keyboard starts in. Asked in this order, the first answer counts:
//   1. the X server (also Xwayland under a Wayland compositor): the
//      _XKB_RULES_NAMES property of the root window, which the server
//      keeps in step with the layouts the desktop configured;
//   2. XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, which Wayland
//      compositors built on libxkbcommon read;
//   3. the system's keyboard configuration, XKBLAYOUT and XKBVARIANT in
//      /etc/default/keyboard;
//   4. "us".
std::vector<std::string> ConfiguredLayouts();

// The pieces of ConfiguredLayouts, each from the text it reads.
// Comma lists of layouts and of their variants, paired by position.
std::vector<std::string> LayoutNamesOf(std::string_view layouts, std::string_view variants);
// The value of _XKB_RULES_NAMES: rules, model, layouts, variants and
// options, each ended by a zero byte.
std::vector<std::string> LayoutNamesOfRulesNames(std::string_view property);
// A shell-style assignment file such as /etc/default/keyboard.
std::vector<std::string> LayoutNamesOfKeyboardFile(std::string_view fileText);

// The layout's language as the system names it: the XKB data's
// description, translated into the session's language where the system
// has the translations; the XKB name when the data has no description.
// UTF-8.
std::string LayoutLanguageName(const KeyboardLayout& layout);

// One of the session's layouts, loaded, with its menu caption.
struct SessionLayout {
    KeyboardLayout Layout;
    std::string LanguageName;  // UTF-8
};

// The named layouts that the XKB data has, loaded once, in the given order
// (by default the session's). Names the data lacks are left out.
std::vector<SessionLayout> LoadSessionLayouts(const std::vector<std::string>& names = ConfiguredLayouts());

// Which of the layouts typed the text (Windows-1251): the first that can
// type every character of it, trying `preferred` first and then the
// others in order, wrapping; `except` is never taken. -1 when none can.
// Where the display server does not tell a client the active layout
// (Wayland), this names the layout to retype from.
int TypedWith(const std::vector<SessionLayout>& layouts, std::string_view text, int preferred, int except = -1);

} // namespace kelvo
