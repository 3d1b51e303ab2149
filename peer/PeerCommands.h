#pragma once
// kelvo-peer's commands on standard input: one line, a command word and its
// arguments (see PeerHelpText). Lines arrive as UTF-8; the session gets
// Windows-1251. Everything goes through the chat session's actions, as
// the window's does.

#include <functional>
#include <string>
#include <vector>

#include "chat/DeliveryTracker.h"
#include "peer/PeerEvents.h"

namespace kelvo {

class ChatSession;
class FileOffers;
struct PeerInfo;
struct SendResult;

class PeerCommands {
public:
    PeerCommands(ChatSession& session, LinePrinter print);

    // Runs one line. False when the line asks to quit.
    bool Execute(const std::string& utf8Line);
    // The files' commands (send, accept, decline, cancel) work once this is
    // set; paths stay as typed (UTF-8), never a chat text.
    void SetFileOffers(FileOffers* files) { files_ = files; }

    // Each own message that left is printed as a "sent" line with the
    // engine's number of it (the number its OnConfirm and OnUndelivered
    // lines give); with a tracker set, each command's message is one
    // outgoing line there.
    void SetDeliveryTracker(DeliveryTracker* tracker) { tracker_ = tracker; }

    // Told of each own message sent (the peer's history keeps them): the
    // recipient's nick and address, both empty for a message to all, and
    // the outgoing line in the tracker with its state now (key 0 without
    // a tracker).
    std::function<void(const std::string& nick, const std::string& address, const std::string& text,
                       OutgoingKey key, const DeliveryState& state)>
        Sent;

private:
    void Error(const std::string& command, const std::string& reason);
    // A files' command; false when the line is none.
    bool ExecuteFileCommand(const std::string& utf8Line);
    // The peers with that nick, the own entry left out.
    std::vector<PeerInfo> PeersCalled(const std::string& nick) const;
    // Prints the "sent" line of a message that left.
    void PrintSent(const SendResult& sent, std::uint16_t code, const std::string& nick, const std::string& address);
    // The command's message as one outgoing line (0 without a tracker).
    OutgoingKey Track(std::vector<DeliveryRecipient> recipients, bool toAll, DeliveryState& state);

    ChatSession& session_;
    LinePrinter print_;
    FileOffers* files_ = nullptr;
    DeliveryTracker* tracker_ = nullptr;
};

} // namespace kelvo
