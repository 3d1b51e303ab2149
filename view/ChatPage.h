#pragma once
// One page of a chat view store: its text as stored content, its smiley
// pictures, and the lines that arrived while it was not shown.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "richtext/StyledLine.h"
#include "view/PictureEntry.h"

namespace kelvo {

// Display modes of a store's control.
enum : std::uint8_t {
    kModeSingleLine = 0,
    kModeMultiLine = 1,
    kModeMessagePage = 2,
    kModeReadOnlyView = 3,
};

struct ChatPage {
    QByteArray Content;
    PictureList Pictures;
    // Markup lines waiting to be shown, oldest first, each already ending
    // in the line-end colour marker.
    std::vector<std::string> Pending;
    // The mark key of each pending line (0: none), in step with Pending.
    std::vector<std::uint64_t> PendingKeys;
    // The marks of the page's marked lines, shown, stored or pending, by
    // key; a key leaves with its line.
    std::unordered_map<std::uint64_t, LineMark> Marks;
    // The marked lines of Content, as (line index, key).
    std::vector<std::pair<int, std::uint64_t>> ContentMarks;
    std::uint8_t Mode = 0;
    // Lets the next change of protected text through once.
    std::uint8_t AllowProtectedChange = 0;
    // Length of the protected text at the start of a message page, counted
    // as text with "\r\n" line breaks.
    std::int32_t ProtectedLength = 0;
    std::int32_t IconIndex = 0;
    std::string Recipients;
    std::uint8_t MultiAddress = 0;
    // Kept by the store: Content holds no markup left to render (so showing
    // the page adds only its pending lines).
    std::uint8_t ContentRendered = 0;
};

} // namespace kelvo
