#pragma once
// Trimming as the composer's texts and the nick box need it: blanks and
// control characters (every byte up to 32) removed at both ends; and what
// counts as a blank text.

#include <string>
#include <string_view>

namespace kelvo {

inline std::string_view TrimControlsView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

inline std::string TrimControls(std::string_view text) { return std::string(TrimControlsView(text)); }

// Empty or nothing but blanks: a description that says nothing, shown
// without the brackets that would hold it.
inline bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

} // namespace kelvo
