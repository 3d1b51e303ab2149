#pragma once
// Chat markup read into plain text and the formats of its ranges, before
// any widget sees it: a page inserts the result as it is, once.
//
// The grammar peers send:
// - "#^" and six hex digits RRGGBB (either case) is a colour marker: it
//   leaves the text and colours what follows up to the next "#^". A "#^"
//   without six digits stays as text and ends the run before it (the text
//   after it has no colour of its own).
// - ":#" nick "^#K" is a nick link: ":#" and the nick are the link, both
//   markers are hidden. The first ":#" takes the first "^#K" after it; an
//   opening that nothing in the same text closes stays as it is.
// - Web, FTP and mail addresses (view/AddressFinder.h) become address
//   links, each within one colour run and never in a nick link.
// - A code of the smiley table becomes its picture, code by code in table
//   order; never inside an address.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ColourValue.h"
#include "view/AddressFinder.h"
#include "view/SmileyImages.h"

namespace kelvo {

struct ColourRun {
    int Start = 0;
    int Length = 0;
    ColourValue Colour = 0;
    bool operator==(const ColourRun&) const = default;
};

struct SmileyPicture {
    int Position = 0;
    // The image's index in the image set.
    int Image = 0;
    // The code it stands for, as written (Windows-1251).
    std::string Code;
    bool operator==(const SmileyPicture&) const = default;
};

// Positions are UTF-16 units of Text; a line break is one "\n", a picture
// one U+FFFC.
struct MarkupText {
    QString Text;
    // Runs with a colour of their own; the rest is in the page's font colour.
    std::vector<ColourRun> Colours;
    // Each nick link from its ":#" up to its "^#K".
    std::vector<TextSpan> NickLinks;
    std::vector<TextSpan> Hidden;
    std::vector<TextSpan> Addresses;
    std::vector<SmileyPicture> Pictures;
};

struct MarkupRules {
    bool NickLinks = false;
    // No table or no image: codes stay text.
    const SmileyLines* Smileys = nullptr;
    int ImageCount = 0;
};

MarkupText ParseMarkup(std::string_view markup, const MarkupRules& rules);

} // namespace kelvo
