#include "chat/RebuildCoalescer.h"

#include <QMetaObject>

namespace kelvo {

RebuildCoalescer::RebuildCoalescer(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}

void RebuildCoalescer::Request() {
    if (!shown_ || pending_) return;
    pending_ = true;
    // Queued: it runs once the handler that reads the waiting datagrams has
    // returned to the event loop, so all the datagrams of that read count
    // as one change.
    QMetaObject::invokeMethod(&context_, [this] { RunPending(); }, Qt::QueuedConnection);
}

void RebuildCoalescer::RunPending() {
    if (!pending_) return;  // flushed or shown in the meantime
    pending_ = false;
    if (rebuild_) rebuild_();
}

void RebuildCoalescer::Flush() { RunPending(); }

void RebuildCoalescer::SetShown(bool shown) {
    const bool showing = shown && !shown_;
    shown_ = shown;
    if (!shown) {
        pending_ = false;
        return;
    }
    if (showing) {
        pending_ = false;
        if (rebuild_) rebuild_();
    }
}

} // namespace kelvo
