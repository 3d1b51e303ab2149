#pragma once
// The user list follows the peer table, which reports every join, leave
// and nick change. They come in bursts (a network coming up, everybody
// answering a nick list, a renaming spree), and a rebuild sorts the whole
// list; this gathers the reports and rebuilds once, at the next pass of
// the event loop, after the datagrams read in this pass have all been
// handled. Status changes do not come through here: they change one icon
// in place.
//
//   RebuildCoalescer coalescer([&] { list.RebuildUserList(session.Peers()); });
//   ... a PeersChanged event: coalescer.Request();

#include <functional>

#include <QObject>

namespace kelvo {

class RebuildCoalescer {
public:
    explicit RebuildCoalescer(std::function<void()> rebuild);
    RebuildCoalescer(const RebuildCoalescer&) = delete;
    RebuildCoalescer& operator=(const RebuildCoalescer&) = delete;

    // The table changed: one rebuild at the next pass of the event loop,
    // however many reports come before it. Nothing while hidden.
    void Request();
    // The window shown or hidden. A hidden list is left as it was; showing
    // the window rebuilds it at once.
    void SetShown(bool shown);
    // A rebuild waiting for the event loop.
    bool Pending() const { return pending_; }
    // Runs a waiting rebuild now.
    void Flush();

private:
    void RunPending();

    std::function<void()> rebuild_;
    bool shown_ = true;
    bool pending_ = false;
    // Owns the queued call: destroyed with the coalescer, the call is dropped.
    QObject context_;
};

} // namespace kelvo
