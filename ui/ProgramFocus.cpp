/*
 * Reports when focus enters or leaves the program's windows, calling back only on a change. A loss
 * waits on a zero timer that a newly focused window stops, so a move between two windows need not
 * report one.
 */
#include "ui/ProgramFocus.h"

#include <QGuiApplication>
#include <QWindow>

namespace kelvo {

ProgramFocus::ProgramFocus(std::function<void(bool)> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    settle_.setSingleShot(true);
    settle_.setInterval(0);
    connect(&settle_, &QTimer::timeout, this, [this] { Set(false); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (now) {
            settle_.stop();
            Set(true);
        } else {
            settle_.start();
        }
    });
}

void ProgramFocus::Set(bool inProgram) {
    if (inProgram == inProgram_) return;
    inProgram_ = inProgram;
    if (changed_) changed_(inProgram);
}

} // namespace kelvo
