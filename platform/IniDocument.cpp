/*
 * Turns INI text into a list of classified lines, answers lookups from that list, and edits it so
 * that untouched lines can be written back as they stood. Parse passes each line to ParseLine,
 * which settles its kind, trimmed name and raw value. A key lookup goes from FindSection to a
 * header index and from there through FindKey to a line index, with npos meaning "not found" at
 * both steps. An edit must keep a line's text in step with its name and value, because Serialize
 * writes the text while lookups use the other two.
 */
#include "platform/IniDocument.h"

#include "platform/cp1251.h"

namespace kelvo {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A line break inside a value becomes one blank, so no value can add a line.
std::string FlattenLineBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break: "a\r\nb" becomes "a b" with a single blank, while a CR or
            // LF standing alone gives one blank each.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Reading drops blanks at both ends and one pair of surrounding quotes, so a
// value that would lose something that way is written inside a pair of
// quotes, which reading takes off again: a nick list of one quoted nick, or a
// description of one blank, reads back as written.
std::string ProtectForReading(std::string value) {
    bool blankAtEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (blankAtEnd || quoted) value = "\"" + value + "\"";
    return value;
}

// Fits names into a zero-separated buffer the way the profile functions fill
// one: every name with its zero, and one more zero at the end.
class NameBuffer {
public:
    bool Take(std::string_view name) {
        std::size_t need = name.size() + 1;
        // The one byte held back is the closing zero of the list. A 3-byte name uses 4 bytes, and
        // the names with their zeros may fill at most 16383 of the 16384.
        if (used_ + need > IniDocument::kNameListBufferSize - 1) return false;
        used_ += need;
        return true;
    }

private:
    std::size_t used_ = 0;
};

} // namespace

IniDocument::Line IniDocument::ParseLine(std::string text, Comments comments) {
    Line line;
    std::string_view t = Trim(text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (comments == Comments::Semicolon && t.front() == ';') {
        line.kind = Kind::Comment;
    } else if (t.front() == '[') {
        line.kind = Kind::Section;
        std::string_view inner = t.substr(1);
        std::size_t close = inner.find(']');
        // Without a "]", close is npos and substr takes the whole rest, so "[chat" names the
        // section "chat". Text after the first "]" is not part of the name but stays in the line's
        // text.
        line.name = std::string(Trim(inner.substr(0, close)));
    } else {
        std::size_t eq = t.find('=');
        line.name = std::string(Trim(t.substr(0, eq)));
        // The value is kept raw, blanks and quotes included, because ValueAsRead cleans it on each
        // read. A line without "=" still becomes an entry, with an empty value; one with nothing
        // before the "=" has no name and becomes Other, which no key lookup matches.
        if (eq != std::string_view::npos) line.value = std::string(t.substr(eq + 1));
        line.kind = line.name.empty() ? Kind::Other : Kind::Entry;
    }
    // This move has to come last: t is a view into text, and the name and value above are copied
    // out through it.
    line.text = std::move(text);
    return line;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

IniDocument IniDocument::Parse(std::string_view bytes, Comments comments) {
    IniDocument doc(comments);
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        doc.byteOrderMark_ = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    std::size_t start = 0;
    // A break ends a line rather than starting one, so "a\r\n" gives one line, not two, and a last
    // line without a break is still taken.
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        doc.lines_.push_back(ParseLine(std::string(bytes.substr(start, end - start)), comments));
        // Steps over the LF of a CR LF pair. In "a\r\nb" end moves from 1 to 2 and the next line
        // starts at 3; otherwise an empty line would appear between the two.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return doc;
}

std::string IniDocument::Serialize() const {
    std::string out(byteOrderMark_ ? kByteOrderMark : std::string_view());
    for (const Line& line : lines_) {
        out += line.text;
        // The last line gets its CR LF too, even when the parsed text had none there.
        out += "\r\n";
    }
    return out;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
    std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && Cp1251EqualNoCase(lines_[i].name, wanted)) return i;
    return npos;
}

std::size_t IniDocument::SectionEnd(std::size_t header) const {
    // Stops at the next header or at the end of the list, so the result is one past the section's
    // last line. The header index must be a real one, which is why callers deal with npos first.
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

std::size_t IniDocument::FindKey(std::size_t header, std::string_view key) const {
    // Lets callers pass FindSection's result straight in: a missing section simply has no keys.
    if (header == npos) return npos;
    std::string_view wanted = Trim(key);
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Entry && Cp1251EqualNoCase(lines_[i].name, wanted)) return i;
    return npos;
}

std::string IniDocument::ValueAsRead(std::string_view raw) {
    std::string_view v = Trim(raw);
    // The quotes go after the outer blanks and before the length limit, so blanks inside the
    // quotes survive and the quotes do not count towards the 2047. A lone quote character is left
    // as it is, since one character cannot be a pair.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.size() > kMaxValueLength) v = v.substr(0, kMaxValueLength);
    return std::string(v);
}

bool IniDocument::SectionExists(std::string_view section) const {
    return FindSection(section) != npos;
}

bool IniDocument::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(FindSection(section), key) != npos;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    std::size_t at = FindKey(FindSection(section), key);
    // The fallback stands in only for a missing key. A key that is there with nothing after its
    // "=" reads as an empty string.
    if (at == npos) return std::string(fallback);
    return ValueAsRead(lines_[at].value);
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    NameBuffer buffer;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Section) continue;
        bool seen = false;
        // A section that appears twice is listed once, under the spelling of its first header, and
        // takes buffer space only once.
        for (const std::string& n : names) seen = seen || Cp1251EqualNoCase(n, line.name);
        if (seen) continue;
        if (!buffer.Take(line.name)) break;
        names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::size_t header = FindSection(section);
    if (header == npos) return names;
    NameBuffer buffer;
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Entry) continue;
        // Unlike section names, a key that is repeated in the section is listed each time it
        // occurs.
        if (!buffer.Take(lines_[i].name)) break;
        names.push_back(lines_[i].name);
    }
    return names;
}

std::vector<IniKeyValue> IniDocument::SectionValues(std::string_view section) const {
    std::vector<IniKeyValue> values;
    std::size_t header = FindSection(section);
    if (header == npos) return values;
    std::size_t end = SectionEnd(header);
    // No name buffer is used here, so a very long section can give more rows than KeyNames gives
    // names.
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Entry) values.emplace_back(lines_[i].name, ValueAsRead(lines_[i].value));
    return values;
}

bool IniDocument::IsWritableSectionName(std::string_view section) const {
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IniDocument::IsWritableKeyName(std::string_view key) const {
    std::string_view k = Trim(key);
    // The key is tested for line breaks untrimmed, and an "=" is refused because ParseLine would
    // end the key at the first one: "a=b" would come back as key "a".
    if (k.empty() || HasLineBreak(key) || k.find('=') != std::string_view::npos) return false;
    if (k.front() == '[') return false;
    // Only a document with comments refuses this, since ParseLine would take the line for a
    // comment; without comments ";)" is an ordinary key.
    if (comments_ == Comments::Semicolon && k.front() == ';') return false;
    return true;
}

bool IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsWritableSectionName(section) || !IsWritableKeyName(key)) return false;
    std::string flat = ProtectForReading(FlattenLineBreaks(value));
    std::size_t header = FindSection(section);
    std::size_t at = FindKey(header, key);
    if (at != npos) {
        Line& line = lines_[at];
        // The key keeps the spelling it has in the file, whatever letter case the caller used, but
        // blanks around the "=" are not kept. Text and value change together so that a read before
        // the next parse already gives the new value.
        line.text = line.name + "=" + flat;
        line.value = flat;
        return true;
    }
    std::string text = std::string(Trim(key)) + "=" + flat;
    if (header == npos) {
        lines_.push_back(ParseLine("[" + std::string(Trim(section)) + "]", comments_));
        lines_.push_back(ParseLine(std::move(text), comments_));
        return true;
    }
    // After the section's last line that is not blank, so blank lines that
    // part it from the next section stay where they are.
    std::size_t insert = header + 1;
    std::size_t end = SectionEnd(header);
    // For the lines "[a]", "x=1", blank, "[b]" the header is 0 and end is 3; the entry at 1 sets
    // insert to 2, the blank leaves it there, and the new key lands right below "x=1".
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind != Kind::Blank) insert = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), ParseLine(std::move(text), comments_));
    return true;
}

void IniDocument::EraseSection(std::string_view section) {
    // Every header of that name goes, so a doubled section cannot come back.
    for (std::size_t header = FindSection(section); header != npos; header = FindSection(section))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    std::size_t header = FindSection(section);
    // Removes every repeat of the key within the first section of that name. Each erasure shifts
    // the lines after it, so the key is searched for again, while header stays valid because only
    // later lines go.
    for (std::size_t at = FindKey(header, key); at != npos; at = FindKey(header, key))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace kelvo
