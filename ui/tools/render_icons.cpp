// Build step: renders the program's SVG art into PNGs at the sizes the
// window and the tray ask for, and writes the resource list for them.
// The running program then shows plain PNGs and never loads the SVG
// libraries, which keeps its start-up and memory small.
//
// Usage: render_icons OUTDIR SIZES(e.g. 16,24,32) FILE.svg...
// Writes OUTDIR/NAME_SIZE.png for each file and size, and OUTDIR/icons.qrc
// listing them under the prefix /icons.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icons OUTDIR SIZES FILE.svg...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "render_icons: cannot make %s\n", argv[1]);
        return 1;
    }
    QList<int> sizes;
    for (const QString& size : QString::fromLatin1(argv[2]).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = size.toInt(&ok);
        if (!ok || value <= 0 || value > 1024) {
            std::fprintf(stderr, "render_icons: bad size '%s'\n", qPrintable(size));
            return 2;
        }
        sizes.append(value);
    }

    QString list;
    QTextStream qrc(&list);
    qrc << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    // Size by size, so the pictures shown at start-up (16 px) sit together.
    for (int size : sizes) {
        for (int i = 3; i < argc; ++i) {
            const QString svg = QString::fromLocal8Bit(argv[i]);
            QImageReader reader(svg, "svg");
            reader.setScaledSize(QSize(size, size));
            const QImage image = reader.read();
            if (image.isNull()) {
                std::fprintf(stderr, "render_icons: %s: %s\n", argv[i], qPrintable(reader.errorString()));
                return 1;
            }
            const QString png = QStringLiteral("%1_%2.png").arg(QFileInfo(svg).completeBaseName()).arg(size);
            if (!image.save(out.filePath(png), "PNG")) {
                std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(out.filePath(png)));
                return 1;
            }
            qrc << "  <file>" << png << "</file>\n";
        }
    }
    qrc << "</qresource>\n</RCC>\n";
    qrc.flush();

    QFile file(out.filePath(QStringLiteral("icons.qrc")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(list.toUtf8()) < 0) {
        std::fprintf(stderr, "render_icons: cannot write icons.qrc\n");
        return 1;
    }
    return 0;
}
