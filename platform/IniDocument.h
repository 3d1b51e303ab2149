#pragma once
// An INI file held in memory, read and written with the semantics of the
// Windows profile functions, which chat.ini, the language files and the
// update instruction files follow:
//
//   - section and key names match without regard to letter case
//     (Windows-1251 letters included);
//   - a value reads without its leading and trailing blanks, and without the
//     two double quotes when it begins and ends with one; at most 2047
//     characters of it are taken;
//   - the key names of a section, and the section names of a file, are listed
//     through a buffer of 16384 bytes (each name with its terminating zero);
//   - writing a key replaces its value in place, or appends the key at the end
//     of its section, or appends the section at the end of the file;
//   - erasing a section removes its header and all its lines.
//
// Lines are "[" section "]" and key "=" value; lines before the first section
// belong to no section. Line ends may be CR LF, LF or CR when reading; the
// text is always written with CR LF. Lines that are not touched are written
// back byte for byte. A UTF-8 byte-order mark at the very start (left by a
// text editor) is not part of the first line, so it hides no section; it is
// written back as it was.
//
// Every value written reads back as itself: one with blanks at either end, or
// beginning and ending with a double quote, is written inside one more pair of
// double quotes. Nothing written can change the file's structure: a line
// break in a value is written as one blank, and a key or section name that could not be read back
// as itself (a key with "=" or a leading "[", a section with "]", either with a
// line break, an empty key) is refused and the write reports failure.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp1251.h"

namespace kelvo {

using IniKeyValue = std::pair<std::string, std::string>;

// The first row of that key in a list of name=value rows, letter case
// ignored, as the profile functions look keys up; rows.end() when none.
template <class Rows>
auto FindKeyNoCase(Rows& rows, std::string_view key) {
    return std::find_if(rows.begin(), rows.end(),
                        [key](const IniKeyValue& row) { return Cp1251EqualNoCase(row.first, key); });
}

class IniDocument {
public:
    // Language files carry notes for their translators on lines starting with
    // ";"; chat.ini does not have comments (a smiley code may begin with ";").
    enum class Comments { None, Semicolon };

    static constexpr std::size_t kMaxValueLength = 2047;
    static constexpr std::size_t kNameListBufferSize = 16384;

    IniDocument() = default;
    explicit IniDocument(Comments comments) : comments_(comments) {}

    static IniDocument Parse(std::string_view bytes, Comments comments = Comments::None);
    std::string Serialize() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Names in file order, through the 16384-byte buffer: a name that no longer
    // fits whole is left out with all after it.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Every key line of the section as key and value (read as ReadString
    // reads it), in file order.
    std::vector<IniKeyValue> SectionValues(std::string_view section) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // Whether WriteString would accept these names.
    bool IsWritableSectionName(std::string_view section) const;
    bool IsWritableKeyName(std::string_view key) const;

private:
    enum class Kind { Blank, Comment, Section, Entry, Other };
    struct Line {
        Kind kind = Kind::Blank;
        std::string text;   // the line as it stands in the file
        std::string name;   // section name or key, trimmed
        std::string value;  // raw text after "=" of an entry
    };

    static Line ParseLine(std::string text, Comments comments);
    // Index of the first header of the section, or npos.
    std::size_t FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindKey(std::size_t header, std::string_view key) const;
    static std::string ValueAsRead(std::string_view raw);

    Comments comments_ = Comments::None;
    bool byteOrderMark_ = false;
    std::vector<Line> lines_;
};

} // namespace kelvo
