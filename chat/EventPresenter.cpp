#include "chat/EventPresenter.h"

#include "chat/ChatConsole.h"
#include "chat/ChatScreen.h"
#include "chat/MessageCatalogue.h"
#include "chat/SoundNotifier.h"
#include "chat/TextTrim.h"
#include "net/datagram.h"

namespace kelvo {
namespace {

const std::string& SenderNick(const DatagramFields& fields) {
    static const std::string none;
    return fields.empty() ? none : fields.front();
}

// "#^" and the colour as RRGGBB: the value holds blue in its high byte, the
// markup writes red first.
std::string OwnColourMarker(std::uint32_t colour) {
    static const char digits[] = "0123456789ABCDEF";
    std::string marker = "#^";
    for (int shift : {0, 8, 16}) {
        const unsigned byte = (colour >> shift) & 0xFFu;
        marker += digits[byte >> 4];
        marker += digits[byte & 0xFu];
    }
    return marker;
}

// The catalogue text of `key` filled with two texts and a status
// description. A blank description is left out with its brackets: "( )"
// tells the reader nothing.
std::string FormatDescribed(const MessageCatalogue& catalogue, std::string_view key, std::string_view first,
                            std::string_view second, std::string_view descr) {
    std::string format = catalogue.Text(key);
    if (IsBlank(descr)) format = LeaveOutBracketed(format, 2);
    return FormatText(format, {first, second, descr});
}

} // namespace

EventPresenter::EventPresenter(ChatScreen& screen, ChatConsole& console, const MessageCatalogue& catalogue,
                               SoundNotifier& sounds, TimeTexts times)
    : screen_(screen), console_(console), catalogue_(catalogue), sounds_(sounds), times_(std::move(times)) {}

void EventPresenter::Wire(ChatEvents& events) {
    events.OnNewUser = [this](const DatagramFields& f, const std::string& a) { NewUser(f, a); };
    events.OnUserExit = [this](const DatagramFields& f, const std::string& a) { UserExit(f, a); };
    events.OnTopicChange = [this](const std::string& c, const std::optional<TopicValue>& t) { TopicChange(c, t); };
    events.OnChatLine = [this](const DatagramFields& f, const std::string& c, const std::string& t) {
        ChatLine(f, c, t);
    };
    events.OnPrivateMessage = [this](const DatagramFields& f, const std::string& t, const std::string& a) {
        PrivateMessage(f, t, a);
    };
    events.OnMultiMessage = [this](const DatagramFields& f, const std::string& t, const std::string& a) {
        MultiMessage(f, t, a);
    };
    events.OnConfirm = [this](const PeerValue& p, std::uint16_t code) { Confirm(p, code); };
    events.OnUserLost = [this](const PeerValue& p) { UserLost(p); };
    events.OnUserStatus = [this](const PeerValue& p, char previous) { UserStatus(p, previous); };
    events.OnLogLine = [this](const std::string& t) { LogLine(t); };
    events.OnNickChange = [this](const DatagramFields& f, const std::string& n, const std::string& a) {
        NickChange(f, n, a);
    };
    events.OnUserInfo = [this](const DatagramFields& f, const std::string& i, const std::string& a) {
        UserInfo(f, i, a);
    };
    events.OnSendFailed = [this] { SendFailed(); };
    events.OnBell = [this](const PeerValue& p, int number) { Bell(p, number); };
}

void EventPresenter::NewUser(const DatagramFields& fields, const std::string& address) {
    console_.Add("#^888866[" + times_.Now() + "] " + catalogue_.Text("NewUser") + " : " + SenderNick(fields) +
                 " [" + address + "]");
    sounds_.PlayEventSound("join_network");
}

void EventPresenter::UserExit(const DatagramFields& fields, const std::string& address) {
    console_.Add("#^666666[" + times_.Now() + "] " + catalogue_.Text("UserExit") + " : " + SenderNick(fields) +
                 " [" + address + "]");
    sounds_.PlayEventSound("leave_network");
}

void EventPresenter::UserLost(const PeerValue& peer) {
    console_.Add("#^666666[" + times_.Now() + "] " + catalogue_.Text("UserLost") + " : " + peer.Nick + " [" +
                 peer.Address + "]");
}

void EventPresenter::UserStatus(const PeerValue& peer, char previousStatus) {
    screen_.ShowUserStatus(peer);
    // Losing and regaining the window's focus happens all day; only the
    // changes a user chose are worth a line.
    if (peer.Status == previousStatus || peer.Status == '2') return;
    if (previousStatus == '2' && peer.Status == '1') return;
    console_.Add("#^666666[" + times_.Now() + "] " +
                 FormatDescribed(catalogue_, "UserChangeStatus", peer.Nick, catalogue_.StatusName(peer.Status),
                                 peer.StatusDescr));
}

std::string EventPresenter::TopicCaption(const TopicValue& topic) const {
    // The default topic was set by nobody: no empty brackets.
    if (IsBlank(topic.SetterNick)) return topic.TopicText + Settings.VersionText;
    return topic.TopicText + " (" + topic.SetterNick + ")" + Settings.VersionText;
}

void EventPresenter::TopicChange(const std::string& channel, const std::optional<TopicValue>& topic) {
    // A peer may hold a topic for "#", but that tab is the console, not a
    // channel: its topic would mark and caption the console as one.
    if (!topic || channel == kConsolePage || !screen_.HasChannelTab(channel)) return;
    const std::string when = times_.DateTime(topic->TopicTime);
    if (screen_.IsSelectedChannel(channel)) {
        screen_.SetChannelIcon(channel, IconRole::ReadChannel);
        screen_.SetWindowCaption(TopicCaption(*topic));
    } else {
        screen_.SetChannelIcon(channel, IconRole::UnreadChannel);
    }
    // The topic is a peer's text and may carry colours; the marker after it
    // brings the line back to the topic colour.
    const std::string topicText = topic->TopicText + "#^0022FF";
    screen_.AddChannelLine(channel,
                           "#^0022FF" + catalogue_.Format("TopicChange", {topic->SetterNick, topicText, when}));
    screen_.RefreshChannelIcons();
    console_.Add("#^0022FF" + catalogue_.Format("TopicChangeC", {topic->SetterNick, channel, topicText, when}));
    sounds_.PlayEventSound("topic_change");
}

void EventPresenter::ChatLine(const DatagramFields& fields, const std::string& channel, const std::string& text) {
    // "#" is the console's name; nothing a peer sends may land there.
    if (channel == kConsolePage || !screen_.HasChannelTab(channel)) return;
    screen_.SetChannelIcon(channel,
                           screen_.IsSelectedChannel(channel) ? IconRole::ReadChannel : IconRole::UnreadChannel);
    const std::string& nick = SenderNick(fields);
    const std::string shownNick = Settings.ChannelNickLinks ? ":#" + nick + "^#K" : nick;
    screen_.AddChannelLine(channel, "#^666666[" + times_.Now() + "] " + "#^000000" + shownNick + ": " + text);
    screen_.RefreshChannelIcons();
    sounds_.PlayEventSound("chat_line");
}

void EventPresenter::PrivateMessage(const DatagramFields& fields, const std::string& text,
                                    const std::string& address) {
    const std::string time = times_.Now();
    const std::string& nick = SenderNick(fields);
    const std::string caption = "[" + time + "] " + "<-" + nick + ",";
    screen_.AddIncomingMessagePage(caption, IconRole::Private, address);
    screen_.AddMessageLine(caption, "\r\n#^666666>" + nick + " [" + time + "]" + OwnColourMarker(Settings.MyColor) +
                                        "\r\n" + text);
    screen_.RefreshMessageIcons();
    sounds_.PlayEventSound("message");
    if (Notify) Notify(NoticeEvent::PrivateMessage, nick, text, caption);
}

void EventPresenter::MultiMessage(const DatagramFields& fields, const std::string& text,
                                  const std::string& address) {
    if (Settings.MultiMessagesDisabled) return;
    const std::string time = times_.Now();
    const std::string& nick = SenderNick(fields);
    // Answered privately: the page holds the sender's address, not "all".
    const std::string caption = "[" + time + "] " + "<-@" + nick;
    screen_.AddIncomingMessagePage(caption, IconRole::MultiAddress, address);
    screen_.AddMessageLine(caption, "\r\n#^666666>" + nick + " " + catalogue_.Text("MultiMessage") + " [" + time +
                                        "] " + OwnColourMarker(Settings.MyColor) + "\r\n" + text);
    screen_.RefreshMessageIcons();
    sounds_.PlayEventSound("mass_message");
    if (Notify) Notify(NoticeEvent::MultiMessage, nick, text, caption);
}

void EventPresenter::Confirm(const PeerValue& peer, std::uint16_t code) {
    std::string_view key;
    if (code == cmdPrivate || code == cmdMulti)
        key = "Message_received";
    else if (code == cmdBell)
        key = "Bell_received";
    else
        return;
    console_.Add("#^888866" + FormatDescribed(catalogue_, key, times_.Now(), peer.Nick, peer.StatusDescr));
    sounds_.PlayEventSound("confirm");
}

void EventPresenter::LogLine(const std::string& text) { console_.Add(times_.DateTimeNow() + " " + text); }

void EventPresenter::NickChange(const DatagramFields& fields, const std::string& newNick,
                                const std::string& address) {
    console_.Add("#^666666" + catalogue_.Format("User_change_Nik", {times_.Now(), SenderNick(fields), newNick, address}));
}

void EventPresenter::UserInfo(const DatagramFields& fields, const std::string& info, const std::string& address) {
    console_.Add("\r\n\r\n\r\n#^666666" +
                 catalogue_.Format("Info", {times_.Now(), SenderNick(fields), address, info}));
}

void EventPresenter::SendFailed() {
    if (StartNetworkWatch) StartNetworkWatch();
}

void EventPresenter::Bell(const PeerValue& peer, int number) {
    if (OwnStatus && OwnStatus() == '5') return;
    const std::string line = catalogue_.Format("Bell", {times_.Now(), peer.Nick, number});
    console_.Add("#^888866" + line);
    // Bells ring even when event sounds are muted.
    sounds_.PlayBell(number);
    if (Notify) Notify(NoticeEvent::Bell, peer.Nick, line, {});
}

} // namespace kelvo
