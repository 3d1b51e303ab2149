#include "chat/ConsoleCommands.h"

#include <vector>

#include "chat/ChannelNames.h"
#include "chat/ChatConsole.h"
#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/SettingsValues.h"
#include "chat/TextTrim.h"
#include "chat/UserListSource.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

// Commands and arguments are lower-cased in the Latin letters only.
std::string LowerLatin(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The lines of a text broken at CR, LF or CR LF, each followed by CR LF. A
// line end at the very end adds no empty line; "\n\r" is two line ends.
std::string RejoinLines(std::string_view text) {
    std::string out = ReplaceLineBreaks(text, "\r\n");
    if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
    return out;
}

} // namespace

const char* const ConsoleCommands::kSnippets[3] = {"/help", "/info ", "/about "};

ConsoleCommands::ConsoleCommands(ChatConsole& console, ChatScreen& screen, const UserListSource& users,
                                 ChatSession& session, const MessageCatalogue& catalogue)
    : console_(console), screen_(screen), users_(users), session_(session), catalogue_(catalogue) {}

bool ConsoleCommands::Run(const std::string& text) {
    // A command begins the text; a "/" further in is part of a chat line.
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos && slash > 0) return false;

    const std::size_t blank = text.find(' ');
    const std::size_t wordLength = blank == std::string::npos ? text.size() : blank;
    const std::string word = LowerLatin(std::string_view(text).substr(0, wordLength));
    const std::string asTyped = wordLength + 1 < text.size() ? TrimControls(std::string_view(text).substr(wordLength + 1)) : "";
    const std::string argument = LowerLatin(asTyped);

    if (word == kJoin) return Join(asTyped);
    if (word == kPart) return Part(asTyped.empty() ? screen_.SelectedChannel() : asTyped);

    if (word == kInfo) {
        const std::string prefix = argument == "*" ? "" : argument;
        bool found = false;
        for (const UserEntry& entry : users_.Entries()) {
            if (!Cp1251StartsWithNoCase(entry.Caption, prefix)) continue;
            console_.Add("#^666666Name: " + entry.Nick + " ip= \\\\" + entry.Address +
                         " state=" + catalogue_.StatusName(entry.Status));
            screen_.ClearComposer();
            found = true;
        }
        if (!found) console_.Add(catalogue_.Text("UserNotFound"));
        return found;
    }
    if (word == kHelp) {
        // The help text breaks its lines with "/n" and names "/netstat".
        console_.Add("#^666666Kelvo v." + VersionText +
                     catalogue_.Text("ConsoleHelp", {kInfo, kHelp, kAbout, kNetstat}) +
                     // A language file from before the channel commands has no line for them.
                     (catalogue_.Has("ConsoleHelpChannels") ? catalogue_.Text("ConsoleHelpChannels") : ""));
        screen_.ClearComposer();
        return true;
    }
    if (word == kAbout) {
        const bool everyone = argument == "*";
        bool asked = false;
        for (const UserEntry& entry : users_.Entries()) {
            if (!everyone && !entry.Selected) continue;
            // The list may be older than the table; a peer gone since is skipped.
            session_.RequestInfo(entry.Nick, entry.Address);
            if (!screen_.ShowingMessagePage()) screen_.ClearComposer();
            asked = true;
        }
        return asked;
    }
    if (word == kNetstat) {
        const std::string list = InterfaceList ? InterfaceList() : std::string();
        console_.Add("#^666666" + RejoinLines(list));
        screen_.ClearComposer();
        return true;
    }
    return false;
}

// A channel is joined with its tab; peers hear of it as of any channel
// tab: the switch to it asks for its topic, and the announce at the next
// start names it.
bool ConsoleCommands::Join(const std::string& channel) {
    if (!IsChannelName(channel))
        console_.Add("#^FF0000" + catalogue_.Format("ChannelBadName", {channel}));
    else if (screen_.JoinChannel(channel))
        console_.Add("#^666666" + catalogue_.Format("ChannelJoined", {channel}));
    // A channel already there is simply shown.
    else if (screen_.HasChannelTab(channel) && !screen_.IsSelectedChannel(channel))
        screen_.SelectChannel(channel);
    screen_.ClearComposer();
    return true;
}

bool ConsoleCommands::Part(const std::string& channel) {
    if (channel.empty() || channel == kConsolePage || !screen_.LeaveChannel(channel))
        console_.Add("#^FF0000" + catalogue_.Format("ChannelNotJoined", {channel}));
    else
        console_.Add("#^666666" + catalogue_.Format("ChannelLeft", {channel}));
    screen_.ClearComposer();
    return true;
}

} // namespace kelvo
