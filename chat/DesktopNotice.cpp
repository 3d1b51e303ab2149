/*
 * Builds a desktop notice from a chat event, or none when the window is active or the setting is
 * off. NoticeFor strips control characters from the nick and takes the body from PlainFirstLine,
 * which removes colour markers before it looks for a line, so a line holding only a marker counts
 * as empty. The functions keep no state.
 */
#include "chat/DesktopNotice.h"

#include <cctype>

namespace kelvo {
namespace {

bool IsColourMarkerAt(std::string_view text, std::size_t i) {
    // A marker is eight characters, "#^" and six hex digits; one cut short by the end of the text
    // stays as text.
    if (text.compare(i, 2, "#^") != 0 || i + 8 > text.size()) return false;
    for (std::size_t k = i + 2; k < i + 8; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    return true;
}

// A peer's BEL, ESC and the like have no place in a notice.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string WithoutControls(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!IsControl(c)) out += c;
    return out;
}

} // namespace

std::string PlainFirstLine(std::string_view markup) {
    std::string plain;
    for (std::size_t i = 0; i < markup.size();) {
        if (IsColourMarkerAt(markup, i)) {
            i += 8;
            continue;
        }
        plain += markup[i++];
    }
    const std::size_t start = plain.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    const std::size_t end = plain.find_first_of("\r\n", start);
    // Controls go last: line breaks are controls too, and dropping them earlier would join all
    // lines into one.
    return WithoutControls(std::string_view(plain).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::optional<DesktopNotice> NoticeFor(NoticeEvent event, const NoticeSettings& settings, bool windowActive,
                                       const std::string& nick, std::string_view text,
                                       const std::string& page) {
    if (!settings.ShowBalloonIfNotFocused || windowActive) return std::nullopt;
    if (event == NoticeEvent::Mention) return DesktopNotice{WithoutControls(nick), PlainFirstLine(text), {}, page};
    return DesktopNotice{WithoutControls(nick), PlainFirstLine(text), page, {}};
}

} // namespace kelvo
