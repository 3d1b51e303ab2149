// Writes the smiley strip smiles.bmp (24-bit, 19 x 19 cells, magenta
// background in the top-left pixel as the transparent colour) from the
// faces the program draws in code. Usage: make_smiles <output.bmp>
#include <QGuiApplication>

#include <cstdio>

#include "view/SmileyFaces.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_smiles <output.bmp>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage strip = kelvo::DrawSmileyStrip(QColor(255, 0, 255));
    if (!strip.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "make_smiles: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
