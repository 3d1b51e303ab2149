#pragma once
// Emoji drawn from the colour emoji font. The desktop's plain font may
// have black-and-white glyphs for emoji of its own (DejaVu Sans has), and
// Qt then never falls back to another font for them; so the runs of emoji
// in a document are drawn in the colour font, where it is installed, as a
// format of the layout only: the document's text and formats stay as
// they are. Without the colour font nothing changes.

#include <QString>

#include <vector>

class QTextDocument;

namespace kelvo {

inline const QString kColourEmojiFamily = QStringLiteral("Noto Color Emoji");

// Whether the colour emoji font is installed.
bool HasColourEmojiFont();

// From now on the document's emoji are drawn in colour (where the font is
// installed); lives as long as the document.
void DrawEmojiInColour(QTextDocument& document);

// The runs of emoji in a text, as (start, length) in UTF-16 units: emoji
// of the emoji planes and those drawn as emoji by default (☕), with what
// joins them (joiners, skin tones, tags, variation selectors), and a
// character asked to be drawn as an emoji (followed by U+FE0F, or a key cap).
struct EmojiRun {
    int Start = 0;
    int Length = 0;
    bool operator==(const EmojiRun&) const = default;
};
std::vector<EmojiRun> FindEmojiRuns(const QString& text);

} // namespace kelvo
