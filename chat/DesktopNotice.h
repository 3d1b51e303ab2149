#pragma once
// A desktop notification for what arrives while the window is not active:
// a private message, a message to all or a bell that the window has shown
// (EventPresenter::Notify), when ShowBalloonIfNotFocused is on. It says who
// sent it and the first line of the text, without the chat markup's colour
// markers, as plain text (the window must not let the notification service
// read it as markup). Clicking the notice opens the page it is about.

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

enum class NoticeEvent { PrivateMessage, MultiMessage, Bell, Mention };

struct NoticeSettings {
    bool ShowBalloonIfNotFocused = true;
};

struct DesktopNotice {
    std::string Title;  // the sender's nick, Windows-1251
    std::string Body;   // Windows-1251
    // The caption of the message page it is about; empty: the console
    // (a bell's line is there).
    std::string Page;
    // For a mention: the channel whose tab it opens.
    std::string Channel;
    bool operator==(const DesktopNotice&) const = default;
};

// The first line of a markup text that has anything on it, with the colour
// markers and control characters taken out.
std::string PlainFirstLine(std::string_view markup);

// What to show, or nothing. text: the message's text; for a bell the text of
// its console line. page: the message page the text went to, empty for
// the console; for a mention, the channel.
std::optional<DesktopNotice> NoticeFor(NoticeEvent event, const NoticeSettings& settings, bool windowActive,
                                       const std::string& nick, std::string_view text,
                                       const std::string& page);

} // namespace kelvo
