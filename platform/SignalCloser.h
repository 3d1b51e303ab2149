#pragma once
// SIGTERM and SIGINT turned into a call on the event loop: the handler
// only writes a byte into a pipe, which the loop reads.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvo {

class SignalCloser : public QObject {
    Q_OBJECT

public:
    explicit SignalCloser(std::function<void()> onSignal);
    ~SignalCloser() override;

    // False when the pipe could not be made (the signals then keep their
    // default action).
    bool Watching() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvo
