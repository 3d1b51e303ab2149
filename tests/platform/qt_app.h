#pragma once
// One QCoreApplication for a test process, and a bounded wait that runs its
// event loop until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace kelvo::testing {

inline QCoreApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *static_cast<QCoreApplication*>(app);
}

// Runs the event loop until done() or the limit; returns done(). The loop
// sleeps between events: a processEvents with a time limit never waits, so it
// would spin a core that the programs under test need. The tick bounds each
// sleep, so a condition that turns true without an event is still seen.
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 3000) {
    TestApp();
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

} // namespace kelvo::testing
