#pragma once
// kelvo-peer's standard output, written without ever blocking the event
// loop: a reader that stops reading must not stop the peer from talking to
// the network or from hearing SIGTERM. Lines go out as far as the pipe
// takes them; the rest waits in a queue of bounded size, written when the
// descriptor is writable again. Past the bound lines are dropped until the
// queue has drained; then a line "dropped<TAB>count=N" says how many.

#include <cstddef>
#include <functional>
#include <string>

namespace kelvo {

class EventOutput {
public:
    static constexpr std::size_t kDefaultMaxQueued = 1 << 20; // bytes

    // Makes the descriptor non-blocking; the destructor writes what the
    // descriptor still takes and puts its flags back.
    explicit EventOutput(int fd, std::size_t maxQueued = kDefaultMaxQueued);
    ~EventOutput();
    EventOutput(const EventOutput&) = delete;
    EventOutput& operator=(const EventOutput&) = delete;

    // One line, without its line feed.
    void Write(const std::string& line);
    // Writes what the descriptor takes now; the program calls it when the
    // descriptor has become writable.
    void Flush();

    // True while lines wait for the descriptor.
    bool Waiting() const { return offset_ < queue_.size(); }
    // Raised when Waiting changes: watch the descriptor for writing while
    // it is true.
    std::function<void(bool waiting)> OnWaitingChanged;

    std::size_t Queued() const { return queue_.size() - offset_; }

private:
    void Append(const std::string& line);
    void WriteQueued();
    void Report(bool wasWaiting);

    int fd_;
    int flags_ = -1;
    std::size_t maxQueued_;
    std::string queue_;       // bytes to write, from offset_ on
    std::size_t offset_ = 0;
    std::size_t dropped_ = 0; // lines dropped since the last notice
    bool closed_ = false;     // the reader has gone: nothing is written any more
};

} // namespace kelvo
