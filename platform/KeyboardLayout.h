#pragma once
// A keyboard layout from the system's XKB data, compiled once with
// libxkbcommon and kept as two tables: the key (and whether Shift is held)
// that types a character, and the character a key types. Text typed in the
// wrong layout is retyped by key positions: each character goes through
// the key the source layout types it with and comes out as the target
// layout's character on that key. Nothing is sent to the display server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvo {

// A key and its shift level: 0 plain, 1 with Shift.
struct KeyPosition {
    std::uint32_t Keycode = 0;  // XKB key code
    std::uint8_t Level = 0;
    bool operator==(const KeyPosition&) const = default;
};

class KeyboardLayout {
public:
    // "us", "ru", or a layout with its variant as "ru(phonetic)", from the
    // system's XKB data (rules "evdev", model "pc105"). Empty when the data
    // has no such layout.
    static std::optional<KeyboardLayout> Load(std::string_view name);

    const std::string& Name() const { return name_; }
    // The layout's own description in the XKB data, in English and UTF-8
    // ("English (US)", "Russian"); empty when the data gives none.
    const std::string& Description() const { return description_; }
    // Where the layout types the character: unshifted keys before shifted
    // ones, lower key codes first. Empty when no key types it with or
    // without Shift (other modifiers are never pressed for a retyping).
    std::optional<KeyPosition> KeyOf(char32_t character) const;
    // What the key types at that level; empty for a key with no character
    // there (a dead key, a function key, no such level).
    std::optional<char32_t> CharacterAt(KeyPosition key) const;

private:
    KeyboardLayout() = default;
    static std::uint64_t Slot(KeyPosition key) { return (std::uint64_t{key.Keycode} << 8) | key.Level; }

    std::string name_;
    std::string description_;
    std::unordered_map<char32_t, KeyPosition> keyOf_;
    std::unordered_map<std::uint64_t, char32_t> characterAt_;
};

// The text as the same keys type it in `to`. Empty when `from` cannot type
// one of its characters: the caller then leaves the text as it was. Line
// breaks, tabs and other control characters pass through as they are, and
// so does a character whose key has nothing at that level in `to`, so the
// conversion never loses a character.
std::optional<std::u32string> RetypeText(std::u32string_view text, const KeyboardLayout& from,
                                         const KeyboardLayout& to);
// The same for the program's Windows-1251 texts; a character `to` puts on
// the key that Windows-1251 cannot hold becomes '?'.
std::optional<std::string> RetypeCp1251(std::string_view text, const KeyboardLayout& from,
                                        const KeyboardLayout& to);

} // namespace kelvo
