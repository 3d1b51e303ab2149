/*
 * Works out which keyboard layouts the session uses, loads them, and finds which of them could
 * have typed a text. Each source ConfiguredLayouts reads is reduced to a pair of comma lists that
 * LayoutNamesOf joins into names, so the X server, the environment and the configuration file give
 * the same form. An empty result means that a source has nothing to say and sends the search on to
 * the next one. LoadSessionLayouts turns the names into loaded layouts with captions, and
 * TypedWith answers with an index into that list.
 */
#include "platform/KeyboardLayoutList.h"

#include <libintl.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/KeyboardLayout.h"

namespace kelvo {

namespace {

// A blank is any byte up to the space, so tabs and a carriage return go too. The cast keeps
// letters above 0x7F, negative where char is signed, from passing as blanks.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Keeps empty pieces, because layouts and variants are paired by position: ",phonetic" gives ""
// and "phonetic". Even an empty text gives one piece. The pieces are views into s, so its text
// must outlive them.
std::vector<std::string_view> SplitAt(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// The X server's answer, empty without a display or without the property.
std::string ReadRulesNamesProperty() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return {};
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect returns a connection object even when it fails, and that one has to be released
    // as well, so the guard comes before the error check.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection)) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) return {};

    static constexpr char kAtom[] = "_XKB_RULES_NAMES";
    // The 1 asks only for an atom that already exists: a server that never had the property
    // answers XCB_ATOM_NONE and no new atom is made.
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kAtom - 1, kAtom), nullptr),
        std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    // The length counts 32-bit units, so 1024 reads up to 4096 bytes.
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, screen.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024),
            nullptr),
        std::free);
    // A property that is not there comes back as a reply with format 0, so this test covers that
    // case too.
    if (!property || property->format != 8) return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(property.get()));
    // Built by length, since the zero bytes between the fields would end a C string early.
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<std::string> LayoutNamesOf(std::string_view layouts, std::string_view variants) {
    std::vector<std::string> names;
    const auto layoutList = SplitAt(layouts, ',');
    const auto variantList = SplitAt(variants, ',');
    // The layouts decide the count: surplus variants are ignored and missing ones count as empty.
    // "us,ru" with ",phonetic" gives "us" and "ru(phonetic)".
    for (std::size_t i = 0; i < layoutList.size(); ++i) {
        const std::string_view layout = TrimBlanks(layoutList[i]);
        // Skipping an empty layout also skips its variant, and the later pairs keep their
        // positions.
        if (layout.empty()) continue;
        const std::string_view variant = i < variantList.size() ? TrimBlanks(variantList[i]) : std::string_view();
        std::string name(layout);
        if (!variant.empty()) name += "(" + std::string(variant) + ")";
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> LayoutNamesOfRulesNames(std::string_view property) {
    const auto fields = SplitAt(property, '\0');
    // "evdev\0pc105\0us,ru\0,phonetic\0" splits so that field 2 is "us,ru" and field 3
    // ",phonetic". An empty property gives one field and ends here.
    if (fields.size() < 3) return {};
    return LayoutNamesOf(fields[2], fields.size() > 3 ? fields[3] : std::string_view());
}

std::vector<std::string> LayoutNamesOfKeyboardFile(std::string_view fileText) {
    std::string layouts, variants;
    for (std::string_view line : SplitAt(fileText, '\n')) {
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        std::string_view value = TrimBlanks(line.substr(equals + 1));
        // Only a matching pair of quotes is taken off. The size check keeps a lone quote from
        // counting as both ends, which would make the length below wrap around.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A later assignment of the same key replaces the earlier one, as it would in a shell.
        if (key == "XKBLAYOUT") layouts = std::string(value);
        if (key == "XKBVARIANT") variants = std::string(value);
    }
    return LayoutNamesOf(layouts, variants);
}

std::vector<std::string> ConfiguredLayouts() {
    auto names = LayoutNamesOfRulesNames(ReadRulesNamesProperty());
    if (!names.empty()) return names;
    if (const char* layouts = std::getenv("XKB_DEFAULT_LAYOUT")) {
        const char* variants = std::getenv("XKB_DEFAULT_VARIANT");
        // The variants come from the same source as the layouts, since a list from elsewhere would
        // not match by position.
        names = LayoutNamesOf(layouts, variants ? variants : "");
        if (!names.empty()) return names;
    }
    names = LayoutNamesOfKeyboardFile(ReadFile("/etc/default/keyboard"));
    if (!names.empty()) return names;
    return {"us"};
}

std::string LayoutLanguageName(const KeyboardLayout& layout) {
    // gettext keeps a catalogue's header under the empty string, so an empty description must not
    // be looked up.
    if (layout.Description().empty()) return layout.Name();
    // The XKB data's descriptions are translated in its own message domain.
    static constexpr char kDomain[] = "xkeyboard-config";
    // Done once, before the first lookup: otherwise dgettext converts to the locale's character
    // set, and the result is to be UTF-8.
    static const bool utf8 = bind_textdomain_codeset(kDomain, "UTF-8") != nullptr;
    (void)utf8;
    return dgettext(kDomain, layout.Description().c_str());
}

} // namespace kelvo

namespace kelvo {

std::vector<SessionLayout> LoadSessionLayouts(const std::vector<std::string>& names) {
    std::vector<SessionLayout> layouts;
    for (const std::string& name : names) {
        auto layout = KeyboardLayout::Load(name);
        // A name that does not load is dropped, so an index into the result need not be the index
        // into names.
        if (!layout) continue;
        // The caption is read before the next line moves the layout away.
        std::string language = LayoutLanguageName(*layout);
        layouts.push_back(SessionLayout{std::move(*layout), std::move(language)});
    }
    return layouts;
}

int TypedWith(const std::vector<SessionLayout>& layouts, std::string_view text, int preferred, int except) {
    const int n = static_cast<int>(layouts.size());
    if (n == 0) return -1;
    // An index out of range counts as 0, which also keeps the remainder below from being negative.
    if (preferred < 0 || preferred >= n) preferred = 0;
    for (int k = 0; k < n; ++k) {
        // With n = 3 and preferred = 2 the order is 2, 0, 1.
        const int i = (preferred + k) % n;
        if (i == except) continue;
        // Retyping onto itself tells whether every character has a key.
        const KeyboardLayout& layout = layouts[static_cast<std::size_t>(i)].Layout;
        if (RetypeCp1251(text, layout, layout)) return i;
    }
    return -1;
}

} // namespace kelvo
