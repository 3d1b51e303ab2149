#pragma once
// A line as the rich-text control inserts it in one go: its text and the
// look of each piece, pictures included; and the mark a line can carry at
// its end (the delivery state of an own message), drawn by the control
// beside the text, never part of it.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ColourValue.h"

namespace kelvo {

enum class StyledLink : std::uint8_t { None, Program, Address };

// Consecutive positions of one look. A picture is a piece of length 1.
struct StyledPiece {
    int Length = 0;
    // None: the control's font colour.
    std::optional<ColourValue> Colour;
    bool Hidden = false;
    StyledLink Link = StyledLink::None;
    // Index in StyledLine::Pictures, or -1.
    int Picture = -1;
};

struct StyledPicture {
    // Pictures that look the same share the key (see ReplaceRangeWithPicture).
    QString ResourceKey;
    QImage Image;
    // What it stands for as written (Windows-1251), and as text if the
    // control keeps the picture out.
    std::string StandsFor;
    QString Units;
};

// Text: "\n" breaks lines; a picture's position holds U+FFFC. The pieces
// cover the text in order.
struct StyledLine {
    QString Text;
    std::vector<StyledPiece> Pieces;
    std::vector<StyledPicture> Pictures;
};

enum class LineMarkKind : std::uint8_t { None, Sending, Partly, Delivered, NotDelivered };

struct LineMark {
    LineMarkKind Kind = LineMarkKind::None;
    // Shown when the pointer rests on the mark.
    QString Tip;
    bool operator==(const LineMark&) const = default;
};

} // namespace kelvo
