/*
 * Builds the whole bitmap in memory as bytes first, then spells those bytes out as hex digits
 * between the fixed opening and closing text. The size and layout fields thus come from the
 * converted image, not from the caller's format.
 */
#include "view/PictureRtf.h"

#include <cstdint>
#include <vector>

namespace kelvo {

namespace {

// Lowest byte first whatever the machine's own order: 40 in four bytes becomes 28 00 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::string PictureRtf(const QImage& bitmap) {
    // Fixes the source at three bytes a pixel in red, green, blue order, which the indexing below
    // relies on.
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    // Rounds up to a multiple of four: a width of 18 gives 54 bytes of pixels and a row of 56.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    std::vector<std::uint8_t> dib;
    dib.reserve(40 + rowBytes * static_cast<std::uint32_t>(h));
    PutLe(dib, 40, 4);                   // header size
    PutLe(dib, static_cast<std::uint32_t>(w), 4);
    PutLe(dib, static_cast<std::uint32_t>(h), 4);  // positive: bottom-up rows
    PutLe(dib, 1, 2);                    // planes
    PutLe(dib, 24, 2);                   // bits per pixel
    PutLe(dib, 0, 4);                    // uncompressed
    PutLe(dib, rowBytes * static_cast<std::uint32_t>(h), 4);
    PutLe(dib, 0, 4);
    PutLe(dib, 0, 4);
    PutLe(dib, 0, 4);                    // no colour table
    PutLe(dib, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            dib.push_back(line[3 * x + 2]);
            dib.push_back(line[3 * x + 1]);
            dib.push_back(line[3 * x]);
        }
        // Fills the row up to rowBytes; without it every later row would start at the wrong
        // offset.
        for (std::uint32_t pad = static_cast<std::uint32_t>(w) * 3; pad < rowBytes; ++pad) dib.push_back(0);
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "{\\rtf1{\\pict\\dibitmap ";
    out.reserve(out.size() + dib.size() * 2 + 2);
    for (std::uint8_t b : dib) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    out += "}}";
    return out;
}

} // namespace kelvo
