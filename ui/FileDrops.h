#pragma once
// Files dragged in from the desktop's file manager. A drop target watches
// one widget (the user list's viewport, the composer's viewport) and takes
// a drag that carries local files where the window says files may land;
// any other drag (text, links) goes on to the widget as before.

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace kelvo {

// The local paths a drag carries, in its order; empty when it carries
// anything else (text, web links) alongside or instead.
QStringList DraggedFiles(const QMimeData* data);

class FileDropTarget : public QObject {
public:
    // Watches `target` (its drops switched on).
    explicit FileDropTarget(QWidget& target);

    // Whether files may land at this point of the target.
    std::function<bool(const QPoint& at)> Accepts;
    // Over the point while files are dragged; nothing (nullptr) once the
    // drag left or ended.
    std::function<void(const QPoint* at)> Hovering;
    // The files landed at the point.
    std::function<void(const QStringList& paths, const QPoint& at)> Dropped;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Takes(const QMimeData* data, const QPoint& at) const;
};

} // namespace kelvo
