#pragma once
// Turns the session's events into chat lines: each line is built from
// fixed pieces and catalogue texts, goes to the page it belongs to (the
// console, a channel, a new message page) with its tab icon, and plays the
// event's sound. Nothing here knows how a widget paints.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chat/ChatEvents.h"
#include "chat/DesktopNotice.h"
#include "chat/TimeTexts.h"

namespace kelvo {

class ChatConsole;
class ChatScreen;
class MessageCatalogue;
class SoundNotifier;

struct PresenterSettings {
    bool ChannelNickLinks = false;          // speakers' nicks as links in channels
    bool MultiMessagesDisabled = false;   // messages to all are ignored
    std::uint32_t MyColor = 0;          // own text colour, 0x00BBGGRR
    std::string VersionText;            // " Kelvo " + version, for the caption
};

class EventPresenter {
public:
    EventPresenter(ChatScreen& screen, ChatConsole& console, const MessageCatalogue& catalogue,
                   SoundNotifier& sounds, TimeTexts times);

    PresenterSettings Settings;
    // The own status now (bells and nothing else are skipped at "5"; the
    // engine already drops messages then).
    std::function<char()> OwnStatus;
    // Switches the network watch on (a failed send).
    std::function<void()> StartNetworkWatch;
    // Told of each private message, message to all and bell once its line
    // is shown: the sender's nick, the message's text (for a bell the text
    // of its console line) and the caption of the message page it went to
    // (empty for a bell: the console).
    std::function<void(NoticeEvent event, const std::string& nick, const std::string& text, const std::string& page)>
        Notify;

    // Fills the session's fourteen event slots (not OnUsersChanged, not the
    // watch's console lines).
    void Wire(ChatEvents& events);

    // The handlers, one per event.
    void NewUser(const DatagramFields& fields, const std::string& address);
    void UserExit(const DatagramFields& fields, const std::string& address);
    void UserLost(const PeerValue& peer);
    void UserStatus(const PeerValue& peer, char previousStatus);
    void TopicChange(const std::string& channel, const std::optional<TopicValue>& topic);
    void ChatLine(const DatagramFields& fields, const std::string& channel, const std::string& text);
    void PrivateMessage(const DatagramFields& fields, const std::string& text, const std::string& address);
    void MultiMessage(const DatagramFields& fields, const std::string& text, const std::string& address);
    void Confirm(const PeerValue& peer, std::uint16_t code);
    void LogLine(const std::string& text);
    void NickChange(const DatagramFields& fields, const std::string& newNick, const std::string& address);
    void UserInfo(const DatagramFields& fields, const std::string& info, const std::string& address);
    void SendFailed();
    void Bell(const PeerValue& peer, int number);

    // The caption a topic gives the window: topic + " (" + setter + ")" +
    // version text. Also used when a channel tab is selected.
    std::string TopicCaption(const TopicValue& topic) const;

private:
    ChatScreen& screen_;
    ChatConsole& console_;
    const MessageCatalogue& catalogue_;
    SoundNotifier& sounds_;
    TimeTexts times_;
};

} // namespace kelvo
