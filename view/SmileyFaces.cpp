/*
 * Paints small smiley faces from plain shapes, on a given background colour. DrawSmileyFace fills
 * one cell and picks a case by index; the case layers the helper parts, and DrawSmileyStrip sets
 * the finished cells side by side. The parts work in fixed pixel coordinates and share only the
 * painter. Later shapes cover earlier ones, and pen and brush stay as the last part left them, so
 * the order of calls within a case matters.
 */
#include "view/SmileyFaces.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace kelvo {

namespace {

const QColor kYellow(255, 214, 0);
const QColor kOutline(110, 70, 0);
const QColor kDark(40, 25, 0);
const QColor kRed(210, 20, 30);
const QColor kWhite(255, 255, 255);

// Comes before the features, because its fill would cover them. With the one-pixel pen the disc
// reaches from pixel 1 to pixel 17 both ways.
void Face(QPainter& p, const QColor& skin) {
    p.setPen(kOutline);
    p.setBrush(skin);
    p.drawEllipse(1, 1, 16, 16);
}

// Without a pen each eye is exactly two by three pixels; an outline would add a pixel to both
// sizes.
void DotEyes(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRect(6, 5, 2, 3);
    p.drawRect(11, 5, 2, 3);
}

void Smile(QPainter& p) {
    p.setPen(kDark);
    p.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree, counter-clockwise from three o'clock: this runs from 200
    // to 340 degrees, through the bottom of the ellipse at 270.
    p.drawArc(QRect(5, 6, 9, 7), 200 * 16, 140 * 16);
}

void Frown(QPainter& p) {
    p.setPen(kDark);
    p.setBrush(Qt::NoBrush);
    // From 20 to 160 degrees, through the top at 90, so the mouth bends down.
    p.drawArc(QRect(5, 11, 9, 6), 20 * 16, 140 * 16);
}

void Grin(QPainter& p) {
    p.setPen(kDark);
    p.setBrush(kWhite);
    // The lower half of the ellipse; a chord also draws the straight edge between its ends, so the
    // white fill has a closed shape.
    p.drawChord(QRect(4, 7, 11, 8), 180 * 16, 180 * 16);
}

// The inner ends are two pixels lower than the outer ones, which gives the scowl. Only the pen is
// set, as lines use no brush.
void Brows(QPainter& p) {
    p.setPen(kDark);
    p.drawLine(5, 3, 8, 5);
    p.drawLine(13, 3, 10, 5);
}

// The point x, y is the top of the left lobe, not the corner of the shape: the second row starts
// one pixel further left. Heart(p, 5, 4) covers columns 4 to 8 and rows 4 to 7.
void Heart(QPainter& p, int x, int y) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRect(x, y, 1, 1);
    p.drawRect(x + 2, y, 1, 1);
    p.drawRect(x - 1, y + 1, 5, 1);
    p.drawRect(x, y + 2, 3, 1);
    p.drawRect(x + 1, y + 3, 1, 1);
}

} // namespace

QImage DrawSmileyFace(int index, const QColor& background) {
    QImage img(kSmileyCellSize, kSmileyCellSize, QImage::Format_ARGB32);
    // A new image holds undefined pixels, and the face leaves the corners of the cell uncovered.
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index) {
    case 0:  // smile
        Face(p, kYellow); DotEyes(p); Smile(p);
        break;
    case 1:  // sad
        Face(p, kYellow); DotEyes(p); Frown(p);
        break;
    case 2:  // grin
        Face(p, kYellow); DotEyes(p); Grin(p);
        break;
    case 3:  // wink
        Face(p, kYellow);
        p.setPen(kDark);
        p.drawLine(5, 7, 8, 7);
        // Repeats just the right eye of DotEyes, as the line above stands for the left one.
        p.setPen(Qt::NoPen); p.setBrush(kDark); p.drawRect(11, 5, 2, 3);
        Smile(p);
        break;
    case 4:  // tongue
        Face(p, kYellow); DotEyes(p);
        p.setPen(kDark); p.drawLine(5, 11, 13, 11);
        p.setPen(Qt::NoPen); p.setBrush(kRed); p.drawRect(8, 12, 4, 3);
        break;
    case 5:  // surprised
        Face(p, kYellow); DotEyes(p);
        p.setPen(kDark); p.setBrush(kDark); p.drawEllipse(8, 10, 3, 4);
        break;
    case 6:  // sunglasses
        Face(p, kYellow);
        p.setPen(Qt::NoPen); p.setBrush(kDark);
        p.drawRect(4, 5, 4, 3); p.drawRect(11, 5, 4, 3); p.drawRect(8, 5, 3, 1);
        Smile(p);
        break;
    case 7:  // angry
        Face(p, QColor(240, 90, 40)); Brows(p); DotEyes(p); Frown(p);
        break;
    case 8:  // crying
        Face(p, kYellow); DotEyes(p); Frown(p);
        // The tear starts at row 8, directly under the left eye, whose last row is 7.
        p.setPen(Qt::NoPen); p.setBrush(QColor(40, 120, 255)); p.drawRect(5, 8, 2, 4);
        break;
    case 9:  // neutral
        Face(p, kYellow); DotEyes(p);
        p.setPen(kDark); p.drawLine(6, 12, 12, 12);
        break;
    case 10:  // kiss
        Face(p, kYellow); DotEyes(p);
        p.setPen(Qt::NoPen); p.setBrush(kRed); p.drawEllipse(7, 10, 5, 4);
        break;
    case 11:  // blushing
        Face(p, kYellow); DotEyes(p); Smile(p);
        p.setPen(Qt::NoPen); p.setBrush(QColor(255, 130, 150));
        p.drawRect(3, 9, 3, 2); p.drawRect(13, 9, 3, 2);
        break;
    case 12:  // unsure
        Face(p, kYellow); DotEyes(p);
        p.setPen(kDark); p.drawLine(5, 13, 13, 10);
        break;
    case 13:  // laughing, eyes shut
        Face(p, kYellow);
        p.setPen(kDark);
        p.drawLine(5, 4, 8, 7); p.drawLine(5, 7, 8, 4);
        p.drawLine(10, 4, 13, 7); p.drawLine(10, 7, 13, 4);
        Grin(p);
        break;
    case 14: {  // devil
        // The horns go in before the face, so that its disc hides their inner corners and only the
        // tips stand out.
        p.setPen(kOutline); p.setBrush(QColor(170, 70, 200));
        p.drawPolygon(QPolygon({QPoint(2, 1), QPoint(6, 4), QPoint(3, 6)}));
        p.drawPolygon(QPolygon({QPoint(16, 1), QPoint(12, 4), QPoint(15, 6)}));
        Face(p, QColor(170, 70, 200)); Brows(p); DotEyes(p); Grin(p);
        break;
    }
    case 15:  // angel
        Face(p, kYellow); DotEyes(p); Smile(p);
        // Drawn over the top of the face; with no brush, what lies inside the ring stays visible.
        p.setPen(QColor(60, 160, 255)); p.setBrush(Qt::NoBrush); p.drawEllipse(4, 0, 10, 2);
        break;
    case 16:  // sleepy
        Face(p, kYellow);
        p.setPen(kDark); p.drawLine(5, 7, 8, 7); p.drawLine(10, 7, 13, 7);
        p.drawLine(7, 12, 11, 12);
        p.setPen(QColor(40, 80, 200)); p.drawLine(14, 1, 17, 1); p.drawLine(17, 1, 14, 4); p.drawLine(14, 4, 17, 4);
        break;
    case 17:  // sick
        Face(p, QColor(150, 205, 90)); DotEyes(p);
        p.setPen(kDark);
        p.drawLine(5, 12, 7, 10); p.drawLine(7, 10, 9, 12); p.drawLine(9, 12, 11, 10); p.drawLine(11, 10, 13, 12);
        break;
    case 18:  // shocked
        Face(p, kYellow);
        p.setPen(kDark); p.setBrush(kWhite); p.drawEllipse(4, 3, 4, 5); p.drawEllipse(10, 3, 4, 5);
        // The pupils must follow the white eyes, whose fill would hide them.
        p.setPen(Qt::NoPen); p.setBrush(kDark); p.drawRect(6, 5, 1, 2); p.drawRect(12, 5, 1, 2);
        p.setPen(kDark); p.setBrush(kDark); p.drawEllipse(7, 10, 4, 5);
        break;
    case 19:  // in love
        Face(p, kYellow); Heart(p, 5, 4); Heart(p, 11, 4); Smile(p);
        break;
    case 20:  // evil grin
        Face(p, kYellow); Brows(p); DotEyes(p); Grin(p);
        // Splits the teeth; it has to come after Grin, which fills that area white.
        p.setPen(kDark); p.drawLine(9, 11, 9, 14);
        break;
    case 21:  // glasses
        Face(p, kYellow);
        p.setPen(kDark); p.setBrush(kWhite); p.drawEllipse(3, 4, 5, 5); p.drawEllipse(10, 4, 5, 5);
        p.drawLine(8, 6, 10, 6);
        p.setPen(Qt::NoPen); p.setBrush(kDark); p.drawRect(5, 6, 2, 2); p.drawRect(12, 6, 2, 2);
        p.setPen(kDark); p.drawLine(6, 12, 12, 12);
        p.setPen(Qt::NoPen); p.setBrush(kWhite); p.drawRect(8, 13, 3, 2);
        break;
    case 22:  // dizzy
        Face(p, kYellow);
        p.setPen(kDark); p.setBrush(Qt::NoBrush);
        p.drawEllipse(4, 4, 4, 4); p.drawEllipse(10, 4, 4, 4);
        // One dot in the middle of each ring: 4 + 2 gives 6, and 10 + 2 gives 12.
        p.drawPoint(6, 6); p.drawPoint(12, 6);
        p.drawArc(QRect(5, 10, 8, 5), 0, 180 * 16);
        break;
    // Also takes any index outside 0 to 22, negative ones included, so every call returns a drawn
    // face.
    default:  // 23: happy, eyes as arcs
        Face(p, kYellow);
        p.setPen(kDark);
        p.drawLine(5, 7, 6, 5); p.drawLine(6, 5, 8, 7);
        p.drawLine(10, 7, 11, 5); p.drawLine(11, 5, 13, 7);
        Smile(p);
        break;
    }
    // Ends painting before the image is handed back, so no painter is still active on it.
    p.end();
    return img;
}

// Face i starts at i times the cell size, so a cell is found from its index alone. The same
// background goes to the strip and to each face.
QImage DrawSmileyStrip(const QColor& background) {
    QImage strip(kSmileyCellSize * kSmileyFaceCount, kSmileyCellSize, QImage::Format_RGB888);
    strip.fill(background);
    QPainter p(&strip);
    for (int i = 0; i < kSmileyFaceCount; ++i) p.drawImage(i * kSmileyCellSize, 0, DrawSmileyFace(i, background));
    p.end();
    return strip;
}

} // namespace kelvo
