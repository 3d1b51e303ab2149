// A bare Qt window with one QTextEdit, the size of Kelvo's window: the floor
// bench_startup measures the Kelvo window against. Started with
// KELVO_EXIT_WHEN_SHOWN=1 it ends right after its first paint, as kelvo does
// with the same switch, so both are timed to the same moment.
#include <QApplication>
#include <QTextEdit>

#include "ui/ExitAfterFirstFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextEdit edit;
    edit.setWindowTitle("bare window");
    edit.resize(655, 576);
    kelvo::ExitAfterFirstFrame exitWhenShown;
    if (qEnvironmentVariableIntValue("KELVO_EXIT_WHEN_SHOWN") == 1) edit.installEventFilter(&exitWhenShown);
    edit.show();
    return app.exec();
}
