#pragma once
// The rich-text fragment that embeds a picture:
// "{\rtf1{\pict\dibitmap " + the device-independent bitmap in hexadecimal
// + "}}". The bitmap is written as a 24-bit bottom-up DIB: its 40-byte
// information header, then its pixel rows (blue, green, red; each row
// padded to four bytes), every byte as two upper-case hex digits.

#include <QImage>

#include <string>

namespace kelvo {

std::string PictureRtf(const QImage& bitmap);

} // namespace kelvo
