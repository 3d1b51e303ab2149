#include "chat/ChatConsole.h"

#include "chat/ChatScreen.h"

namespace kelvo {

void ChatConsole::Add(const std::string& line) {
    // Marked before the line goes in: a reader on another tab sees the news
    // icon, one looking at the console keeps the plain one.
    screen_.SetChannelIcon(kConsolePage, screen_.IsSelectedChannel(kConsolePage) ? IconRole::Console
                                                                                 : IconRole::ConsoleNews);
    screen_.AddChannelLine(kConsolePage, line);
    screen_.RefreshChannelIcons();
}

} // namespace kelvo
