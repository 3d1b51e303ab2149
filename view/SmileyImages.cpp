/*
 * Turns the smiley table's text into image indexes and supplies the images they point into. A
 * strip on disk wins over the drawn faces, and its cells are cut from left to right, so a cell's
 * position is its index. SmileyIndex needs the size of that same set as imageCount.
 */
#include "view/SmileyImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "view/SmileyFaces.h"

namespace kelvo {

std::string SmileyCode(std::string_view key) {
    if (!key.empty() && key.front() == '_') key.remove_prefix(1);
    return std::string(key);
}

namespace {

// Accepts an optional sign and one to nine digits, so a space or trailing letter gives nothing.
// The limit of nine keeps value within int.
std::optional<int> ParseWholeNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 9) return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

std::optional<int> SmileyIndex(const SmileyLines& table, size_t i, int imageCount) {
    if (i >= table.size()) return std::nullopt;
    size_t first = i;
    // The first line with the key decides, even if its value is bad: with a=3 then a=5, both lines
    // get 3.
    for (size_t j = 0; j < i; ++j) {
        if (table[j].Key == table[i].Key) {
            first = j;
            break;
        }
    }
    const auto value = ParseWholeNumber(table[first].Value);
    if (!value || *value < 0 || *value >= imageCount) return std::nullopt;
    return value;
}

SmileyImageSet SmileyImagesFromStrip(const QImage& strip) {
    SmileyImageSet images;
    const int size = strip.height();
    if (size <= 0 || strip.width() < size) return images;
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque here and in the comparison below, so only the colour counts.
    const QRgb key = argb.pixel(0, 0) | 0xFF000000u;
    // Leftover columns are dropped: a 50 x 19 strip gives cells at 0 and 19.
    for (int x = 0; x + size <= argb.width(); x += size) {
        QImage cell = argb.copy(x, 0, size, size);
        for (int py = 0; py < size; ++py) {
            auto* line = reinterpret_cast<QRgb*>(cell.scanLine(py));
            for (int px = 0; px < size; ++px)
                if ((line[px] | 0xFF000000u) == key) line[px] = qRgba(0, 0, 0, 0);
        }
        images.push_back(cell);
    }
    return images;
}

std::optional<QImage> LoadSmileyStrip(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    // The format named and no guessing: guessing loads every image plugin
    // (jpeg, gif, svg, ...) at start-up, for a file that is always a bitmap.
    QImageReader reader(path, "BMP");
    reader.setAutoDetectImageFormat(false);
    const QImage strip = reader.read();
    // A strip narrower than it is high would give no cells, so refusing it lets LoadSmileyImages
    // fall back to the drawn faces.
    if (strip.isNull() || strip.height() <= 0 || strip.width() < strip.height()) return std::nullopt;
    return strip;
}

SmileyImageSet HelpSmiles() {
    SmileyImageSet images;
    for (int i = 0; i < kSmileyFaceCount; ++i) images.push_back(DrawSmileyFace(i, Qt::transparent));
    return images;
}

SmileyImageSet LoadSmileyImages(const QString& programFolder) {
    if (const auto strip = LoadSmileyStrip(QDir(programFolder).filePath(QStringLiteral("smiles.bmp"))))
        return SmileyImagesFromStrip(*strip);
    return HelpSmiles();
}

} // namespace kelvo
