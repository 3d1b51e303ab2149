#pragma once
// kelvo-peer's program: the engine on the real network, the start-up and
// the network watch, events to standard output, commands from standard
// input, and the goodbye on quit, end of input, SIGTERM and SIGINT.

#include <QSocketNotifier>

#include <memory>
#include <string>

#include "chat/DeliveryTracker.h"
#include "chat/MessageCatalogue.h"
#include "peer/PeerOptions.h"

namespace kelvo {

class ChatSession;
class EngineHost;
class EventOutput;
class FileOffers;
class FileTransfers;
class PeerCommands;
class PeerHistory;
class SignalCloser;

class PeerApp {
public:
    PeerApp();
    ~PeerApp();

    // Starts the peer; false (with a message on standard error) when the
    // port cannot be opened. The event loop runs afterwards.
    bool Start(const PeerOptions& options);

private:
    void Print(const std::string& line);
    void ReadInput();
    void Quit();

    // Declared first, so it is gone last: it puts standard output's flags
    // back after everything else.
    std::unique_ptr<EventOutput> output_;
    std::unique_ptr<QSocketNotifier> outputNotifier_;
    std::unique_ptr<EngineHost> host_;
    std::unique_ptr<ChatSession> session_;
    MessageCatalogue catalogue_;  // the history's presenter reads it while the peer runs
    std::unique_ptr<PeerHistory> history_;
    // What became of each own message; its changes reach the history.
    DeliveryTracker delivery_;
    // Files: the transfers' thread ends before the session goes.
    std::unique_ptr<FileTransfers> transfers_;
    std::unique_ptr<FileOffers> files_;
    std::unique_ptr<PeerCommands> commands_;
    std::unique_ptr<QSocketNotifier> inputNotifier_;
    std::unique_ptr<SignalCloser> signals_;
    std::string pendingInput_;
    bool quitting_ = false;
    int stdinFlags_ = -1;
};

} // namespace kelvo
