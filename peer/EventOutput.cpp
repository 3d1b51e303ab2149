#include "peer/EventOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "peer/EventLine.h"

namespace kelvo {

EventOutput::EventOutput(int fd, std::size_t maxQueued) : fd_(fd), maxQueued_(maxQueued) {
    flags_ = ::fcntl(fd_, F_GETFL);
    if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
}

EventOutput::~EventOutput() {
    WriteQueued(); // what fits now; the rest is lost with the program
    if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_);
}

void EventOutput::Append(const std::string& line) {
    queue_ += line;
    queue_ += '\n';
}

void EventOutput::Write(const std::string& line) {
    if (closed_) return;
    const bool wasWaiting = Waiting();
    // Once dropping, drop until the queue has drained, so that what is
    // printed stays in runs with one count between them.
    if (dropped_ > 0) {
        if (Waiting()) {
            ++dropped_;
            return;
        }
        Append(EventLine("dropped", {{"count", std::to_string(dropped_)}}));
        dropped_ = 0;
    }
    if (Queued() + line.size() + 1 > maxQueued_) {
        ++dropped_;
    } else {
        Append(line);
        WriteQueued();
    }
    Report(wasWaiting);
}

void EventOutput::Flush() {
    const bool wasWaiting = Waiting();
    WriteQueued();
    // Lines were dropped and the queue has drained: say so now rather than
    // with the next line, which may be long in coming.
    if (!closed_ && !Waiting() && dropped_ > 0) {
        Append(EventLine("dropped", {{"count", std::to_string(dropped_)}}));
        dropped_ = 0;
        WriteQueued();
    }
    Report(wasWaiting);
}

void EventOutput::WriteQueued() {
    while (!closed_ && Waiting()) {
        const ssize_t n = ::write(fd_, queue_.data() + offset_, queue_.size() - offset_);
        if (n > 0) {
            offset_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        closed_ = true; // EPIPE or worse: nobody will read any of it
    }
    if (closed_ || !Waiting()) {
        queue_.clear();
        offset_ = 0;
    } else if (offset_ > queue_.size() / 2) {
        queue_.erase(0, offset_);
        offset_ = 0;
    }
}

void EventOutput::Report(bool wasWaiting) {
    if (Waiting() != wasWaiting && OnWaitingChanged) OnWaitingChanged(Waiting());
}

} // namespace kelvo
