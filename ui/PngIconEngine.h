#pragma once
// An icon drawn from PNGs the build rendered at fixed sizes. Each size is
// read when first shown, as PNG by name: Qt's own file icons would first
// open every image plugin to sniff the file, loading the SVG libraries the
// pre-rendered pictures exist to avoid.

#include <QIconEngine>
#include <QPixmap>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace kelvo {

class PngIconEngine : public QIconEngine {
public:
    // (edge in pixels, resource path), in any order.
    explicit PngIconEngine(std::vector<std::pair<int, QString>> files);

    QIconEngine* clone() const override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;

private:
    // The smallest rendered edge that fills `size`, else the largest.
    int EdgeFor(const QSize& size) const;

    std::vector<std::pair<int, QString>> files_; // by edge, smallest first
    std::map<std::pair<int, int>, QPixmap> shown_; // (edge, mode) -> pixmap
};

} // namespace kelvo
