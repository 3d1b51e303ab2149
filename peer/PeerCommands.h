#pragma once
// kelvo-peer's commands on standard input: one line, a command word and its
// arguments (see PeerHelpText). Lines arrive as UTF-8; the session gets
// Windows-1251. Everything goes through the chat session's actions, as
// the window's does.

#include <functional>
#include <string>
#include <vector>

#include "peer/PeerEvents.h"

namespace kelvo {

class ChatSession;
class FileOffers;
struct PeerInfo;

class PeerCommands {
public:
    PeerCommands(ChatSession& session, LinePrinter print);

    // Runs one line. False when the line asks to quit.
    bool Execute(const std::string& utf8Line);
    // The files' commands (send, accept, decline, cancel) work once this is
    // set; paths stay as typed (UTF-8), never a chat text.
    void SetFileOffers(FileOffers* files) { files_ = files; }

    // Told of each own message sent (the peer's history keeps them): the
    // recipient's nick and address, both empty for a message to all.
    std::function<void(const std::string& nick, const std::string& address, const std::string& text)> Sent;

private:
    void Error(const std::string& command, const std::string& reason);
    // A files' command; false when the line is none.
    bool ExecuteFileCommand(const std::string& utf8Line);
    // The peers with that nick, the own entry left out.
    std::vector<PeerInfo> PeersCalled(const std::string& nick) const;

    ChatSession& session_;
    LinePrinter print_;
    FileOffers* files_ = nullptr;
};

} // namespace kelvo
