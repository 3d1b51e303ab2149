/*
 * Serves an icon from PNG files of fixed sizes. A request is matched to one of the rendered edges,
 * and the picture for that edge and mode is kept in shown_; scaling down happens on the way out
 * and is not kept. The on/off state makes no difference.
 */
#include "ui/PngIconEngine.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace kelvo {

PngIconEngine::PngIconEngine(std::vector<std::pair<int, QString>> files) : files_(std::move(files)) {
    std::sort(files_.begin(), files_.end());
}

QIconEngine* PngIconEngine::clone() const { return new PngIconEngine(*this); }

QString PngIconEngine::key() const { return QStringLiteral("KelvoPng"); }

// Goes by the longer side: with edges 16, 32 and 48, a 20x24 request gives 32 and a 64x64 one
// gives 48. Relies on the constructor's sorting and on files_ not being empty, which the callers
// check first.
int PngIconEngine::EdgeFor(const QSize& size) const {
    const int wanted = std::max(size.width(), size.height());
    for (const auto& [edge, path] : files_)
        if (edge >= wanted) return edge;
    return files_.back().first;
}

QPixmap PngIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    if (files_.empty() || size.isEmpty()) return {};
    const int edge = EdgeFor(size);
    // The reference must survive the nested pixmap call below, which may add the Normal entry to
    // shown_; a std::map keeps it valid.
    QPixmap& shown = shown_[{edge, static_cast<int>(mode)}];
    if (shown.isNull()) {
        if (mode == QIcon::Normal) {
            const auto file = std::find_if(files_.begin(), files_.end(),
                                           [edge](const auto& entry) { return entry.first == edge; });
            QImageReader reader(file->second, "png");
            reader.setAutoDetectImageFormat(false); // guessing opens every image plugin
            shown = QPixmap::fromImage(reader.read());
        } else {
            // Disabled and selected looks come from the style, as for any icon.
            const QPixmap normal = pixmap(QSize(edge, edge), QIcon::Normal, QIcon::Off);
            auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
            if (app) {
                QStyleOption option;
                option.palette = QApplication::palette();
                shown = QApplication::style()->generatedIconPixmap(mode, normal, &option);
            } else {
                shown = normal;
            }
        }
    }
    // A picture is not enlarged here: edge 48 for a 64x64 request is returned as it is.
    if (edge <= std::min(size.width(), size.height())) return shown;
    return shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void PngIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The request is in device pixels: a 16x16 rect at ratio 2 asks for 32x32.
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    painter->drawPixmap(rect, shown);
}

QSize PngIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (files_.empty()) return {};
    // Agrees with the scaling in pixmap: edge 32 chosen for 20x24 is shown at 20.
    const int edge = std::min({EdgeFor(size), size.width(), size.height()});
    return QSize(edge, edge);
}

QList<QSize> PngIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const auto& [edge, path] : files_) sizes.append(QSize(edge, edge));
    return sizes;
}

} // namespace kelvo
