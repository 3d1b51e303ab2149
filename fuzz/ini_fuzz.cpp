// Arbitrary bytes as an INI file: every section and key is read, every value
// split as a comma list and joined back, and a write of fuzzed text must read
// back as written without adding a section.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chat/CommaList.h"
#include "chat/FormatText.h"
#include "platform/IniDocument.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ExerciseValue(const std::string& value) {
    std::vector<std::string> items = kelvo::SplitCommaList(value);
    std::string joined = kelvo::JoinCommaList(items);
    Check(kelvo::SplitCommaList(joined) == items);
    // Values of the language file are formats a user may have broken.
    kelvo::FormatText(value, {"text", 42, "more"});
    kelvo::PlaceholderTypes(value);
}

void Exercise(std::string_view bytes, kelvo::IniDocument::Comments comments) {
    kelvo::IniDocument doc = kelvo::IniDocument::Parse(bytes, comments);
    std::string text = doc.Serialize();
    Check(kelvo::IniDocument::Parse(text, comments).Serialize() == text);
    for (const std::string& section : doc.SectionNames()) {
        for (const std::string& key : doc.KeyNames(section)) {
            std::string value = doc.ReadString(section, key, "");
            Check(value.size() <= kelvo::IniDocument::kMaxValueLength);
            ExerciseValue(value);
        }
        doc.SectionValues(section);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes, kelvo::IniDocument::Comments::None);
    Exercise(bytes, kelvo::IniDocument::Comments::Semicolon);

    // The first line's text as a key and the rest as a value, written into
    // the file itself.
    std::size_t cut = bytes.find('\n');
    std::string key(bytes.substr(0, cut == std::string_view::npos ? 0 : cut));
    std::string value(cut == std::string_view::npos ? bytes : bytes.substr(cut + 1));
    kelvo::IniDocument doc = kelvo::IniDocument::Parse(bytes);
    std::size_t sections = doc.SectionNames().size();
    if (doc.WriteString("Topics", key, value)) {
        kelvo::IniDocument again = kelvo::IniDocument::Parse(doc.Serialize());
        Check(again.SectionNames().size() <= sections + 1);
        Check(again.ValueExists("Topics", key));
        if (value.find_first_of("\r\n") == std::string::npos && value.size() <= 2000)
            Check(again.ReadString("Topics", key, "") == doc.ReadString("Topics", key, ""));
    }
    return 0;
}
