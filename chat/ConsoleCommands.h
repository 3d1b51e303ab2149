#pragma once
// The console commands typed into the composer: "/info", "/help",
// "/about", "/netstat", and "/join" and "/part" for channels. Run returns true when the text was a command
// that produced its result; false sends the text on as a chat line.

#include <functional>
#include <string>
#include <string_view>

namespace kelvo {

class ChatConsole;
class ChatScreen;
class ChatSession;
class MessageCatalogue;
class UserListSource;

class ConsoleCommands {
public:
    ConsoleCommands(ChatConsole& console, ChatScreen& screen, const UserListSource& users,
                    ChatSession& session, const MessageCatalogue& catalogue);

    // The host's interface list (ListInterfaces), replaceable for tests.
    std::function<std::string()> InterfaceList;
    // " Kelvo " + version, as "/help" shows it.
    std::string VersionText;

    // RunConsoleCommand: text is the composer's plain text (Windows-1251).
    bool Run(const std::string& text);

    // The three snippets of the console button's menu.
    static const char* const kSnippets[3];
    // The command words, which the help text names.
    static constexpr std::string_view kInfo = "/info", kHelp = "/help", kAbout = "/about", kNetstat = "/netstat";
    static constexpr std::string_view kJoin = "/join", kPart = "/part";

private:
    bool Join(const std::string& channel);
    bool Part(const std::string& channel);

    ChatConsole& console_;
    ChatScreen& screen_;
    const UserListSource& users_;
    ChatSession& session_;
    const MessageCatalogue& catalogue_;
};

} // namespace kelvo
