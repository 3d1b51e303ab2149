#pragma once
// Fills a catalogue text with its arguments: %s takes a text, %d a number,
// in the order the arguments are given.
//
// A placeholder is "%" [index ":"] ["-"] [width] ["." precision] type, the
// type one of s, d, u, x (any letter case). "%%" is one "%". The index picks
// the argument (counting from 0) and the following placeholders go on from
// there; "-" pads on the right instead of the left; the precision cuts a text
// or gives a number its least count of digits. Widths and precisions above
// 1024 count as 1024.
//
// The texts come from a file the user may edit, so nothing here can fail:
//   - a placeholder without an argument is copied as it stands ("%s");
//   - %d given a text writes the text, %s given a number writes its digits;
//   - a "%" that does not begin a placeholder, a trailing "%" included, is
//     copied as it stands;
//   - arguments left over are not used.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kelvo {

class FormatArg {
public:
    FormatArg(std::string_view text) : value_(text) {}
    FormatArg(const std::string& text) : value_(std::string_view(text)) {}
    FormatArg(const char* text) : value_(std::string_view(text)) {}
    FormatArg(std::int64_t number) : value_(number) {}
    FormatArg(int number) : value_(std::int64_t{number}) {}
    FormatArg(unsigned number) : value_(std::int64_t{number}) {}

    const std::variant<std::string_view, std::int64_t>& Value() const { return value_; }

private:
    std::variant<std::string_view, std::int64_t> value_;
};

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

// The format with every placeholder of argument `argument` (counting from 0)
// that stands alone in round brackets, "(%s)", left out together with the
// brackets and the blanks before them: the line for a value that is blank
// then shows no empty brackets.
std::string LeaveOutBracketed(std::string_view format, std::size_t argument);

// The types of the placeholders of a text in order, one letter each, lower
// case ("ssd" for "%s, %s: %d"); "%%" and stray "%" are not placeholders.
std::string PlaceholderTypes(std::string_view format);

} // namespace kelvo
