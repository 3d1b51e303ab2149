#pragma once
// The project's own smiley faces, drawn in code: the built-in set and the
// source of smiles.bmp (view/tools/make_smiles writes the strip).

#include <QColor>
#include <QImage>

namespace kelvo {

constexpr int kSmileyCellSize = 19;
constexpr int kSmileyFaceCount = 24;

// One 19 x 19 face on the given background (transparent allowed).
QImage DrawSmileyFace(int index, const QColor& background);

// All faces side by side on the background, as 24-bit RGB.
QImage DrawSmileyStrip(const QColor& background);

} // namespace kelvo
