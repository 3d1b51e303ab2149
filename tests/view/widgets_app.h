#pragma once
// One QApplication for a widget test process (offscreen).

#include <QApplication>

namespace kelvo::testing {

inline QApplication& WidgetsApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

// A base for fixtures whose members are widgets: the application exists
// before they are made.
struct WithWidgetsApp {
    WithWidgetsApp() { WidgetsApp(); }
};

} // namespace kelvo::testing
