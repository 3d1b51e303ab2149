/*
 * Converts between a comma-separated text and a list of strings. Splitting makes one pass with a
 * single cursor: each turn of the loop takes one item, quoted or bare, then the blanks and at most
 * one comma behind it. Joining quotes just those items that splitting would otherwise break up.
 */
#include "chat/CommaList.h"

namespace kelvo {
namespace {

// The parameter is unsigned so that letters above code 127 don't turn negative and count as
// blanks.
bool IsSeparatorBlank(unsigned char c) { return c >= 1 && c <= ' '; }

} // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsSeparatorBlank(static_cast<unsigned char>(text[p]))) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        // A doubled quote is taken before the closing test, so "a""b" in quotes
                        // reads as a"b; an item whose quote never closes runs to the end of the
                        // text.
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            // At a comma this takes nothing, which yields the empty item; the comma is passed
            // below, so the loop still advances.
            std::size_t start = p;
            while (p < n && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            // Only a comma that is the last character counts: "a," gives two items, but "a, "
            // gives one.
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::string JoinCommaList(const std::vector<std::string>& items) {
    // Without the quotes this list would become an empty text, which splits into no items at all.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        const std::string& item = items[i];
        bool quote = false;
        for (unsigned char c : item) quote = quote || c <= ' ' || c == '"' || c == ',';
        if (!quote) {
            out += item;
            continue;
        }
        out.push_back('"');
        for (char c : item) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

} // namespace kelvo
