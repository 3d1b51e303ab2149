#include "ui/FileDrops.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kelvo {

QStringList DraggedFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

FileDropTarget::FileDropTarget(QWidget& target) : QObject(&target) {
    target.setAcceptDrops(true);
    target.installEventFilter(this);
}

bool FileDropTarget::Takes(const QMimeData* data, const QPoint& at) const {
    return !DraggedFiles(data).isEmpty() && (!Accepts || Accepts(at));
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DraggedFiles(drag->mimeData()).isEmpty()) break;  // text and links: the widget's own
        const QPoint at = drag->position().toPoint();
        if (Takes(drag->mimeData(), at)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            if (Hovering) Hovering(&at);
        } else {
            drag->ignore();
            if (Hovering) Hovering(nullptr);
        }
        return true;
    }
    case QEvent::DragLeave:
        if (Hovering) Hovering(nullptr);
        break;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = DraggedFiles(drop->mimeData());
        if (paths.isEmpty()) break;
        if (Hovering) Hovering(nullptr);
        const QPoint at = drop->position().toPoint();
        if (!Takes(drop->mimeData(), at)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (Dropped) Dropped(paths, at);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
