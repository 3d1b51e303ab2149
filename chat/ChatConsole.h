#pragma once
// The console page: every notice of the program is added through Add,
// which also marks the console tab (console icon while it is looked at,
// console-news icon otherwise) and refreshes the channel tab icons.

#include <string>

namespace kelvo {

class ChatScreen;

class ChatConsole {
public:
    explicit ChatConsole(ChatScreen& screen) : screen_(screen) {}
    // ConsoleAdd: a markup line (the store ends it in black).
    void Add(const std::string& line);

private:
    ChatScreen& screen_;
};

} // namespace kelvo
