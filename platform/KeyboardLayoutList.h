#pragma once
// Which keyboard layouts the session types with, as XKB names ("us",
// "ru(phonetic)"), and the name of each layout's language for a menu.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class KeyboardLayout;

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

} // namespace kelvo
