#pragma once
// The smiley table (section "smiles" of chat.ini, in file order) and the
// smiley images: the strip smiles.bmp of square cells, or the built-in set
// drawn in code when the strip is missing.

#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// One line of the table as the file has it: key and value text.
struct SmileyTableLine {
    std::string Key;
    std::string Value;
};
using SmileyLines = std::vector<SmileyTableLine>;
using SmileyImageSet = std::vector<QImage>;

// The code a key stands for: the key without one leading "_" (a key cannot
// begin with some of the characters a code can, such as ";" or "[").
std::string SmileyCode(std::string_view key);

// The image index of line i: the value of the first line with the same
// key, as a decimal whole number below imageCount; nothing when it is not
// one (the code then stays text).
std::optional<int> SmileyIndex(const SmileyLines& table, size_t i, int imageCount);

// Square cells of a strip whose height is the cell size; the colour of the
// strip's top-left pixel becomes transparent.
SmileyImageSet SmileyImagesFromStrip(const QImage& strip);

// The strip read from a file, or nothing when it is missing or unreadable.
std::optional<QImage> LoadSmileyStrip(const QString& path);

// The built-in smiley images, for when smiles.bmp is missing.
SmileyImageSet HelpSmiles();

// The images for a program folder: from smiles.bmp there, else HelpSmiles.
SmileyImageSet LoadSmileyImages(const QString& programFolder);

} // namespace kelvo
