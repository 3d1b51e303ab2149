#include "net/Datagram.h"

#include <algorithm>

namespace kelvo {

// Wire format of every datagram (all numbers unsigned, big-endian):
//
//   offset 0   1 byte   0x4B, the identifier 'K'
//   offset 1   2 bytes  command code
//   offset 3   2 bytes  the sender's running number for that code
//   offset 5   0..8     numeric block, its size fixed by the code:
//                         13, 25, 26: topic time (4), sender's clock (4)
//                         17: confirmed code (2), confirmed number (2)
//                         20: code (2), first number (2), last number (2)
//                         30: bell number (2)
//   then       fields   each a run of 8-bit characters closed by one 0x00;
//                       bytes after the last 0x00 belong to no field.
//
// Receivers read at most 2048 bytes, so a longer datagram arrives cut.

std::size_t NumericBlockSize(uint16_t code) {
    const CommandRow* row = FindCommand(code);
    return row ? row->numericSize : 0;
}

FieldRule FieldRuleOf(uint16_t code) {
    const CommandRow* row = FindCommand(code);
    return row ? row->fields : FieldRule{};
}

bool MeetsFieldRule(uint16_t code, const Fields& fields) { return MeetsFieldRule(FieldRuleOf(code), fields); }

bool MeetsFieldRule(const FieldRule& rule, const Fields& fields) {
    if (fields.size() < rule.minFields) return false;
    if (rule.nonEmptyField != 0 && fields[rule.nonEmptyField - 1].empty()) return false;
    return true;
}

void AppendU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

void AppendU32(std::string& out, uint32_t value) {
    AppendU16(out, static_cast<uint16_t>(value >> 16));
    AppendU16(out, static_cast<uint16_t>(value & 0xFFFF));
}

std::string BuildHeader(uint16_t code, uint16_t number) {
    std::string out;
    out.push_back(static_cast<char>(IdentifierByte));
    AppendU16(out, code);
    AppendU16(out, number);
    return out;
}

std::size_t EncodedFieldsSize(const std::vector<std::string_view>& values) {
    std::size_t size = 0;
    for (std::string_view v : values) size += v.size() + 1;
    return size;
}

std::string EncodeFields(const std::vector<std::string_view>& values) {
    std::string out;
    out.reserve(EncodedFieldsSize(values));
    for (std::string_view v : values) {
        out.append(v);
        out.push_back('\0');
    }
    return out;
}

Fields SplitFields(std::string_view datagram, std::size_t offset) {
    Fields fields;
    std::size_t start = offset;
    for (std::size_t i = offset; i < datagram.size(); ++i) {
        if (datagram[i] == '\0') {
            fields.emplace_back(datagram.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

namespace {
// "&#" and the digits of the last code point, 1114111, and ";".
constexpr std::size_t kLongestReference = 2 + 7 + 1;

// The length of the reference "&#digits;" at text[at], or 0.
std::size_t ReferenceLength(std::string_view text, std::size_t at) {
    if (at + 3 >= text.size() || text[at] != '&' || text[at + 1] != '#') return 0;
    std::size_t end = at + 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at + 2 || end >= text.size() || text[end] != ';') return 0;
    return end + 1 - at;
}
} // namespace

std::size_t CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // A reference that the cut would split starts less than its longest
    // length back.
    const std::size_t lookBack = std::min(maxBytes, kLongestReference);
    for (std::size_t start = maxBytes - lookBack; start < maxBytes; ++start) {
        const std::size_t length = ReferenceLength(text, start);
        if (length > 0 && start + length > maxBytes) return start;
    }
    return maxBytes;
}

const std::string& EmptyField() {
    static const std::string empty;
    return empty;
}

} // namespace kelvo
