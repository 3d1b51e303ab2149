/*
 * Checks that an image turned into RTF by PictureRtf keeps its pixels. Each test image goes
 * through PictureRtf, then ImageFromFragment strips the RTF wrapper, decodes the hex and lets Qt
 * read the result as a BMP.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <string>

#include "view/PictureRtf.h"

namespace kelvo {
namespace {

// The fragment's bitmap, given a file header, is a BMP file that reads
// back as the same picture.
QImage ImageFromFragment(const std::string& rtf) {
    const std::string prefix = "{\\rtf1{\\pict\\dibitmap ";
    // A null image is returned for any other shape, which the caller's ASSERT_FALSE reports.
    if (rtf.rfind(prefix, 0) != 0 || rtf.size() < prefix.size() + 2 || rtf.substr(rtf.size() - 2) != "}}") return {};
    const std::string hex = rtf.substr(prefix.size(), rtf.size() - prefix.size() - 2);
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return {};
    const QByteArray dib = QByteArray::fromHex(QByteArray::fromStdString(hex));
    QByteArray file("BM");
    // Pixels start at byte 54 only if no colour table or masks follow the 40-byte info header.
    const quint32 size = 14 + static_cast<quint32>(dib.size()), offset = 14 + 40;
    // BMP integers are stored low byte first.
    for (int i = 0; i < 4; ++i) file.append(static_cast<char>(size >> (8 * i)));
    file.append(4, '\0');
    for (int i = 0; i < 4; ++i) file.append(static_cast<char>(offset >> (8 * i)));
    file.append(dib);
    return QImage::fromData(file, "BMP");
}

TEST(PictureRtf, embeds_the_bitmap_so_it_reads_back_pixel_for_pixel) {
    for (const QSize size : {QSize(19, 19), QSize(1, 1), QSize(4, 2), QSize(3, 5)}) {
        QImage img(size, QImage::Format_RGB32);
        // qRgb keeps the low eight bits, so y = 18 gives green 522 & 255 = 10.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb(x * 13, y * 29, (x + y) * 7));
        const QImage back = ImageFromFragment(PictureRtf(img));
        ASSERT_FALSE(back.isNull()) << size.width() << "x" << size.height();
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img) << size.width() << "x" << size.height();
    }
}

} // namespace
} // namespace kelvo
