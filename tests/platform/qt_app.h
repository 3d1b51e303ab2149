#pragma once
// One QCoreApplication for a test process, and a bounded wait that runs its
// event loop until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>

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

// Runs the event loop until done() or the limit; returns done().
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 3000) {
    TestApp();
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

} // namespace kelvo::testing
