/*
 * Converts between the texts of chat.ini and integers, flags, times, colours and multi-line texts.
 * Numbers of every kind go through ParseDigits, which refuses a bad or too large text instead of
 * cutting it to fit. The ReadIni functions turn that refusal into the caller's fallback, so a
 * damaged value acts like a missing key.
 */
#include "chat/SettingsValues.h"

#include <cstdio>

namespace kelvo {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits only, no sign; up to `limit`.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        // HexDigit knows letters whatever the base, so the comparison with `base` is what refuses
        // "1A" as a decimal number.
        int d = HexDigit(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Checking after every digit also prevents overflow: with limits of at most 32 bits, one
        // more digit still fits in 64.
        if (value > limit) return std::nullopt;
    }
    return value;
}

} // namespace

// Takes an optional sign, then decimal digits or hexadecimal ones after "$" or "0x". Blanks, other
// characters or a prefix without digits give nullopt.
std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<std::uint64_t> magnitude;
    if (!text.empty() && text.front() == '$') {
        magnitude = ParseDigits(text.substr(1), 16, 0xFFFFFFFFu);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        magnitude = ParseDigits(text.substr(2), 16, 0xFFFFFFFFu);
    } else {
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        // The negation is done in 64 bits because that magnitude does not fit in a positive int32.
        magnitude = ParseDigits(text, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
        if (magnitude && negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
        if (magnitude) return static_cast<std::int32_t>(*magnitude);
        return std::nullopt;
    }
    if (!magnitude) return std::nullopt;
    // Eight hexadecimal digits fill the 32 bits, sign bit included.
    std::uint32_t bits = static_cast<std::uint32_t>(*magnitude);
    // Unsigned subtraction wraps, so "-$1" gives FFFFFFFF, which is -1 as a signed number;
    // "$FFFFFFFF" gives -1 as well.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t ReadIniInteger(const IniDocument& ini, std::string_view section, std::string_view key,
                            std::int32_t fallback) {
    return ParseIniInteger(ini.ReadString(section, key, "")).value_or(fallback);
}

bool ReadIniFlag(const IniDocument& ini, std::string_view section, std::string_view key, bool fallback) {
    // Any number except 0 is true, negative ones too; a word such as "true" is no number and gives
    // the fallback.
    return ReadIniInteger(ini, section, key, fallback ? 1 : 0) != 0;
}

std::uint32_t ReadIniUnixTime(const IniDocument& ini, std::string_view section, std::string_view key,
                              std::uint32_t fallback) {
    std::string text = ini.ReadString(section, key, "");
    // Plain digits are tried first over the full unsigned range, as ParseIniInteger would refuse
    // 3000000000. Signed and hexadecimal forms come second, and a negative one wraps: "-1" becomes
    // 4294967295.
    if (std::optional<std::uint64_t> seconds = ParseDigits(text, 10, 0xFFFFFFFFu))
        return static_cast<std::uint32_t>(*seconds);
    if (std::optional<std::int32_t> value = ParseIniInteger(text)) return static_cast<std::uint32_t>(*value);
    return fallback;
}

std::string ReplaceLineBreaks(std::string_view text, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, a lone CR or LF as one each: "a\r\nb\n" becomes "a/nb/n".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += with;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string MultiLineToIni(std::string_view text) { return ReplaceLineBreaks(text, "/n"); }

std::string MultiLineFromIni(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Both "/n" and "/N" become CR LF, so a lone LF that MultiLineToIni wrote comes back as CR
        // LF.
        if (value[i] == '/' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 'N')) {
            out += "\r\n";
            ++i;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::string ColorToIni(std::uint32_t color) {
    char text[8];
    // The mask holds the number to six digits, which with the closing zero fit the buffer; 255
    // gives "0000FF".
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return text;
}

std::optional<std::uint32_t> ParseIniColor(std::string_view text) {
    std::optional<std::uint64_t> value = ParseDigits(text, 16, 0xFFFFFFFFu);
    // The length is checked apart from the value, since leading zeros would let "000000001"
    // through. Of eight digits the top two are dropped: "FF0000FF" gives 0000FF.
    if (!value || text.size() > 8) return std::nullopt;
    return static_cast<std::uint32_t>(*value & 0xFFFFFFu);
}

} // namespace kelvo
