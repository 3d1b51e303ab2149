/*
 * Compiles a named XKB layout into two lookup tables and uses a pair of such layouts to retype
 * text by key position. Load fills both tables in one pass and needs the XKB objects only while it
 * runs. RetypeText then takes each character through the source layout's KeyOf to a key, and
 * through the target's CharacterAt to a new character. RetypeCp1251 wraps it with a conversion to
 * code points and back.
 */
#include "platform/KeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/cp1251.h"

namespace kelvo {

namespace {

struct ContextFree {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

// "ru(phonetic)" -> layout "ru", variant "phonetic".
void SplitLayoutName(std::string_view name, std::string& layout, std::string& variant) {
    const auto open = name.find('(');
    if (open == std::string_view::npos || name.back() != ')') {
        layout = std::string(name);
        variant.clear();
        return;
    }
    layout = std::string(name.substr(0, open));
    // For "ru(phonetic)" open is 2 and the size 12, so 12 - 2 - 2 = 8 characters are taken from
    // position 3, leaving out both brackets.
    variant = std::string(name.substr(open + 1, name.size() - open - 2));
}

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Shift is the only modifier a retyping holds, so levels above it are
// not looked at.
constexpr xkb_level_index_t kLevels = 2;

} // namespace

std::optional<KeyboardLayout> KeyboardLayout::Load(std::string_view name) {
    std::string layout, variant;
    SplitLayoutName(name, layout, variant);
    // XKB reads a comma as a list of several layouts, while the tables below are built from the
    // first one only.
    if (layout.empty() || layout.find(',') != std::string::npos) return std::nullopt;

    // The names are given in full, so the XKB_DEFAULT_* variables of the
    // environment must not fill anything in.
    std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) return std::nullopt;
    // An unknown name is an ordinary answer here, not something to print.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    names.options = "";
    std::unique_ptr<xkb_keymap, KeymapFree> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap || xkb_keymap_num_layouts(keymap.get()) < 1) return std::nullopt;

    KeyboardLayout result;
    result.name_ = std::string(name);
    if (const char* description = xkb_keymap_layout_get_name(keymap.get(), 0))
        result.description_ = description;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap.get());
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    // Level by level, so a character any key types unshifted is found there
    // rather than on a key that needs Shift for it.
    for (xkb_level_index_t level = 0; level < kLevels; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            // Keys differ in how many levels they have; one without a Shift level is skipped on
            // the second pass.
            if (level >= xkb_keymap_num_levels_for_key(keymap.get(), key, 0)) continue;
            const xkb_keysym_t* syms = nullptr;
            // Only a key that gives exactly one symbol is used, so keys with none or with several
            // enter neither table.
            if (xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, level, &syms) != 1) continue;
            const char32_t c = xkb_keysym_to_utf32(syms[0]);
            // A zero means the symbol stands for no character, as with Shift itself or a dead key.
            // Control characters are left out because RetypeText passes them through without a
            // lookup.
            if (c == 0 || IsControl(c)) continue;
            const KeyPosition position{key, static_cast<std::uint8_t>(level)};
            result.characterAt_.emplace(Slot(position), c);
            // emplace keeps an entry that is already there, so with this loop order the lowest
            // level wins, and within it the lowest key code.
            result.keyOf_.emplace(c, position);
        }
    }
    // A layout that types no characters would be of no use for retyping, so it counts as not
    // found.
    if (result.keyOf_.empty()) return std::nullopt;
    return result;
}

std::optional<KeyPosition> KeyboardLayout::KeyOf(char32_t character) const {
    const auto it = keyOf_.find(character);
    if (it == keyOf_.end()) return std::nullopt;
    return it->second;
}

std::optional<char32_t> KeyboardLayout::CharacterAt(KeyPosition key) const {
    const auto it = characterAt_.find(Slot(key));
    if (it == characterAt_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::u32string> RetypeText(std::u32string_view text, const KeyboardLayout& from,
                                         const KeyboardLayout& to) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (IsControl(c)) {
            out.push_back(c);
            continue;
        }
        const auto key = from.KeyOf(c);
        // One character the source layout cannot type gives up the whole text, so a half-converted
        // result is never returned.
        if (!key) return std::nullopt;
        // Between "us" and "ru", the "g" key gives "п" and the "h" key "р", so "gh" comes out as
        // "пр". When the target has nothing on that key, the original character stays.
        out.push_back(to.CharacterAt(*key).value_or(c));
    }
    return out;
}

std::optional<std::string> RetypeCp1251(std::string_view text, const KeyboardLayout& from,
                                        const KeyboardLayout& to) {
    std::u32string unicode;
    unicode.reserve(text.size());
    // The loop variable is unsigned so that bytes from 0x80 up, where the Cyrillic letters lie, do
    // not turn negative on the way to a code point.
    for (unsigned char c : text) unicode.push_back(Cp1251ToCodePoint(c));
    const auto retyped = RetypeText(unicode, from, to);
    if (!retyped) return std::nullopt;
    std::string out;
    out.reserve(retyped->size());
    // Each character becomes one byte, so the result is as long as the input.
    for (char32_t c : *retyped) out.push_back(CodePointToCp1251(c));
    return out;
}

} // namespace kelvo
