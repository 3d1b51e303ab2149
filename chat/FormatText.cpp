/*
 * Expands placeholder formats, and also trims or inspects them without expanding. FormatText,
 * LeaveOutBracketed and PlaceholderTypes walk the format from left to right and share
 * ReadPlaceholder, so they agree on what a placeholder is. They test for "%%" before calling it
 * and step on by the length it reports; when it finds nothing, the "%" is an ordinary character.
 * FormatText and LeaveOutBracketed also carry a running argument number for placeholders without
 * an index.
 */
#include "chat/FormatText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

constexpr std::size_t kMaxWidth = 1024;

struct Placeholder {
    std::optional<std::size_t> index;
    bool leftAlign = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char type = 0;
    std::size_t length = 0;  // characters from the "%" to the type
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves p past all the digits, even when the value is capped, so the caller goes on at the first
// character that is no digit. No digits give 0 with p unmoved, which is how callers tell a missing
// number from a written 0.
std::size_t ReadNumber(std::string_view text, std::size_t& p) {
    std::size_t value = 0;
    while (p < text.size() && IsDigit(text[p])) {
        // Capping at every step keeps a very long run of digits from overflowing; the limit proper
        // is applied on return, so 5000 comes out as 1024.
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(text[p] - '0'), kMaxWidth * 10);
        ++p;
    }
    return std::min(value, kMaxWidth);
}

// Reads a placeholder at text[start] == '%'; empty when there is none.
std::optional<Placeholder> ReadPlaceholder(std::string_view text, std::size_t start) {
    Placeholder ph;
    std::size_t p = start + 1;
    std::size_t digitsStart = p;
    // The first number may be an index or a width, and only a following ":" decides. In "%1:-8.3s"
    // the 1 becomes the index, then "-" sets the alignment, 8 the width and 3 the precision, with
    // a length of 8.
    std::size_t number = ReadNumber(text, p);
    if (p > digitsStart && p < text.size() && text[p] == ':') {
        ph.index = number;
        ++p;
        digitsStart = p;
        number = ReadNumber(text, p);
    }
    if (p == digitsStart && p < text.size() && text[p] == '-') {
        ph.leftAlign = true;
        ++p;
        digitsStart = p;
        number = ReadNumber(text, p);
    }
    if (p > digitsStart) ph.width = number;
    if (p < text.size() && text[p] == '.') {
        ++p;
        // A "." without digits gives a precision of 0, not an absent one, so "%.s" cuts a text to
        // nothing.
        ph.precision = ReadNumber(text, p);
    }
    if (p >= text.size()) return std::nullopt;
    // Setting this bit turns an ASCII capital into its small letter, so "%S" and "%s" read alike.
    char type = static_cast<char>(text[p] | 0x20);
    if (type != 's' && type != 'd' && type != 'u' && type != 'x') return std::nullopt;
    ph.type = type;
    ph.length = p + 1 - start;
    return ph;
}

std::string NumberText(std::int64_t number, char type, std::optional<std::size_t> precision) {
    bool negative = type == 'd' && number < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    if (type != 'd') magnitude &= 0xFFFFFFFFu;  // %u and %x see the 32 bits
    std::string digits;
    unsigned base = type == 'x' ? 16 : 10;
    do {
        digits.push_back("0123456789ABCDEF"[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    // The digits are collected last one first, so zeros and then the sign are added at the end and
    // the return reverses it all: -5 with precision 3 builds "500-" and yields "-005".
    if (precision && digits.size() < *precision) digits.append(*precision - digits.size(), '0');
    if (negative) digits.push_back('-');
    return std::string(digits.rbegin(), digits.rend());
}

} // namespace

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::vector<const FormatArg*> list;
    for (const FormatArg& a : args) list.push_back(&a);
    std::string out;
    out.reserve(format.size() + 64);
    std::size_t next = 0;
    std::size_t p = 0;
    while (p < format.size()) {
        char c = format[p];
        if (c != '%') {
            out.push_back(c);
            ++p;
            continue;
        }
        if (p + 1 < format.size() && format[p + 1] == '%') {
            out.push_back('%');
            p += 2;
            continue;
        }
        std::optional<Placeholder> ph = ReadPlaceholder(format, p);
        if (!ph) {
            out.push_back('%');
            ++p;
            continue;
        }
        // After an indexed placeholder the count goes on from there: "%1:s %s" uses arguments 1
        // and 2.
        std::size_t argIndex = ph->index.value_or(next);
        if (argIndex >= list.size()) {
            out.append(format.substr(p, ph->length));
            p += ph->length;
            next = argIndex + 1;
            continue;
        }
        next = argIndex + 1;
        std::string piece;
        const auto& value = list[argIndex]->Value();
        if (const std::string_view* text = std::get_if<std::string_view>(&value)) {
            piece.assign(*text);
            // Only %s cuts; a text that lands on a number placeholder is written whole.
            if (ph->type == 's' && ph->precision && piece.size() > *ph->precision) piece.resize(*ph->precision);
        } else {
            std::int64_t number = std::get<std::int64_t>(value);
            // A number under %s is written as signed decimal without the precision, which would
            // otherwise add zeros.
            piece = NumberText(number, ph->type == 's' ? 'd' : ph->type, ph->type == 's' ? std::nullopt : ph->precision);
        }
        if (piece.size() < ph->width) {
            std::string pad(ph->width - piece.size(), ' ');
            piece = ph->leftAlign ? piece + pad : pad + piece;
        }
        out += piece;
        p += ph->length;
    }
    return out;
}

std::string LeaveOutBracketed(std::string_view format, std::size_t argument) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    std::size_t p = 0;
    while (p < format.size()) {
        if (format[p] != '%') {
            out.push_back(format[p++]);
        } else if (p + 1 < format.size() && format[p + 1] == '%') {
            // The result is still a format, so the pair stays doubled for the later expansion.
            out.append("%%");
            p += 2;
        } else if (std::optional<Placeholder> ph = ReadPlaceholder(format, p)) {
            const std::size_t index = ph->index.value_or(next);
            next = index + 1;
            const std::size_t end = p + ph->length;
            // Both brackets must touch the placeholder. For argument 1, "%s (%s)" loses the copied
            // "(" and the blank before it, p jumps past the ")", and "%s" remains.
            if (index == argument && !out.empty() && out.back() == '(' && end < format.size() && format[end] == ')') {
                out.pop_back();
                while (!out.empty() && out.back() == ' ') out.pop_back();
                p = end + 1;
            } else {
                out.append(format.substr(p, ph->length));
                p = end;
            }
        } else {
            out.push_back(format[p++]);
        }
    }
    return out;
}

std::string PlaceholderTypes(std::string_view format) {
    std::string types;
    std::size_t p = 0;
    while (p < format.size()) {
        if (format[p] != '%') {
            ++p;
        } else if (p + 1 < format.size() && format[p + 1] == '%') {
            p += 2;
        } else if (std::optional<Placeholder> ph = ReadPlaceholder(format, p)) {
            // Letters follow the written order and ignore indexes: "%1:s %0:d" gives "sd".
            types.push_back(ph->type);
            p += ph->length;
        } else {
            ++p;
        }
    }
    return types;
}

} // namespace kelvo
