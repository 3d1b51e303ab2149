// A bare Qt window with one QTextEdit, the size of Kelvo's window: the floor
// bench_startup measures the Kelvo window against. Started with
// KELVO_EXIT_WHEN_SHOWN=1 it ends right after its first paint, as kelvo does
// with the same switch, so both are timed to the same moment.
#include <QApplication>
#include <QEvent>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>

namespace {

// Ends the process once the painting of the first frame is done: the exit
// is queued behind the paint event, so the frame is complete when it runs.
class ExitWhenShown : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextEdit edit;
    edit.setWindowTitle("bare window");
    edit.resize(655, 576);
    ExitWhenShown exitWhenShown;
    if (qEnvironmentVariableIntValue("KELVO_EXIT_WHEN_SHOWN") == 1) edit.installEventFilter(&exitWhenShown);
    edit.show();
    return app.exec();
}
