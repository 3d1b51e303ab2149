#pragma once
// An event filter that ends the process once the watched widget's first
// paint is done: the exit is queued behind the paint event, so the frame is
// complete when it runs. kelvo and the benchmark's bare window both use it
// (KELVO_EXIT_WHEN_SHOWN=1), so both are timed to the same moment.

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdlib>

namespace kelvo {

class ExitAfterFirstFrame : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

} // namespace kelvo
