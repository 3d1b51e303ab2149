#pragma once
// The main window's caption: the console's name on the console tab, the
// channel's topic and who set it on a channel tab. Selecting a channel also
// asks the peers for its topic, or, when nobody has told us one yet, offers
// the question "what is the topic here?" at a time any peer's topic
// outranks.

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace kelvo {

class ChatSession;
class MessageCatalogue;
struct ChannelTopic;

class WindowCaption {
public:
    WindowCaption(QWidget& window, ChatSession& session, const MessageCatalogue& catalogue);

    // topic + " (" + setter + ")" + version text (the event presenter's).
    std::function<std::string(const ChannelTopic&)> TopicCaption;
    // The local wall clock's Unix time now.
    std::function<std::uint32_t()> UnixNow;
    std::string VersionText;

    // Any caption (Windows-1251); nothing in it is read as markup.
    void Set(const std::string& caption);
    // The caption step of a channel tab change: index 0 is the console.
    void ForChannelTab(int index, const std::string& channel);

private:
    QWidget& window_;
    ChatSession& session_;
    const MessageCatalogue& catalogue_;
};

} // namespace kelvo
