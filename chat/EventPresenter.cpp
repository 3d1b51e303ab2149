/*
 * Turns engine events into what the user sees and hears: pages and lines on the screen, coloured
 * console lines, sounds and desktop notices. Present picks the Show overload for the event's type;
 * file offers and file events have entry points of their own. Handlers that open a message page
 * add the page first, then its line, then refresh the icons, and only afterwards play the sound
 * and call Notify. Channel events are dropped when the channel has no tab. OwnNick, OwnStatus and
 * Notify are optional callbacks and are tested before each call.
 */
#include "chat/EventPresenter.h"

#include "chat/Mentions.h"

#include "chat/ChatConsole.h"
#include "chat/ChatScreen.h"
#include "chat/FileTexts.h"
#include "chat/MessageCatalogue.h"
#include "chat/SoundNotifier.h"
#include "chat/TextTrim.h"
#include "net/Datagram.h"

namespace kelvo {
namespace {

// "#^" and the colour as RRGGBB: the value holds blue in its high byte, the
// markup writes red first.
std::string OwnColourMarker(std::uint32_t colour) {
    static const char digits[] = "0123456789ABCDEF";
    std::string marker = "#^";
    // The low byte goes out first: 0xFF2200 gives 00, 22, FF and so "#^0022FF". Bits above the
    // lowest 24 are ignored.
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
    // The brackets are cut from the format before it is filled, so brackets inside a nick stay. 2
    // is the place of descr in the list below, counted from 0.
    if (IsBlank(descr)) format = LeaveOutBracketed(format, 2);
    return FormatText(format, {first, second, descr});
}

} // namespace

EventPresenter::EventPresenter(ChatScreen& screen, ChatConsole& console, const MessageCatalogue& catalogue,
                               SoundNotifier& sounds, TimeTexts times)
    : screen_(screen), console_(console), catalogue_(catalogue), sounds_(sounds), times_(std::move(times)) {}

void EventPresenter::Present(const EngineEvent& event) {
    // Each type the event can hold needs a Show that accepts it, or this does not compile.
    std::visit([this](const auto& e) { Show(e); }, event);
}

void EventPresenter::Show(const PeerAnnounced& e) {
    console_.Add("#^888866[" + times_.Now() + "] " + catalogue_.Text("NewUser") + " : " + e.Nick + " [" +
                 e.Address + "]");
    sounds_.PlayEventSound("join_network");
}

void EventPresenter::Show(const PeerLeft& e) {
    console_.Add("#^666666[" + times_.Now() + "] " + catalogue_.Text("UserExit") + " : " + e.Nick + " [" +
                 e.Address + "]");
    sounds_.PlayEventSound("leave_network");
}

void EventPresenter::Show(const PeerLost& e) {
    console_.Add("#^666666[" + times_.Now() + "] " + catalogue_.Text("UserLost") + " : " + e.Peer.Nick + " [" +
                 e.Peer.Address + "]");
}

void EventPresenter::Show(const PeerStatusChanged& e) {
    const PeerInfo& peer = e.Peer;
    // Comes before the filters below, so the screen also learns of changes that get no line.
    screen_.ShowUserStatus(peer);
    // Losing and regaining the window's focus happens all day; only the
    // changes a user chose are worth a line.
    if (peer.Status == e.Previous || peer.Status == PeerStatus::Away) return;
    // Only the way back to Active is silent; going from Away to another status still gets a line.
    if (e.Previous == PeerStatus::Away && peer.Status == PeerStatus::Active) return;
    console_.Add("#^666666[" + times_.Now() + "] " +
                 FormatDescribed(catalogue_, "UserChangeStatus", peer.Nick, catalogue_.StatusName(peer.Status),
                                 peer.StatusText));
}

std::string EventPresenter::TopicCaption(const ChannelTopic& topic) const {
    // The default topic was set by nobody: no empty brackets.
    if (IsBlank(topic.SetterNick)) return topic.Text + Settings.VersionText;
    return topic.Text + " (" + topic.SetterNick + ")" + Settings.VersionText;
}

void EventPresenter::Show(const TopicChanged& e) {
    // The same text again (a peer started again and announced it): no line,
    // no sound; a selected channel's caption may name another setter now.
    if (!e.TextChanged) {
        const std::string& channel = e.Topic.Channel;
        // Only the selected channel's topic stands in the window caption, so a new setter in
        // another channel changes nothing on the screen.
        if (channel != kConsolePage && screen_.HasChannelTab(channel) && screen_.IsSelectedChannel(channel))
            screen_.SetWindowCaption(TopicCaption(e.Topic));
        return;
    }
    ShowTopic(e.Topic);
}

void EventPresenter::ShowTopic(const ChannelTopic& topic) {
    const std::string& channel = topic.Channel;
    // A peer may hold a topic for "#", but that tab is the console, not a
    // channel: its topic would mark and caption the console as one.
    if (channel == kConsolePage || !screen_.HasChannelTab(channel)) return;
    // The line shows the time held in the topic and not, as for chat lines, the current time.
    const std::string when = times_.DateTime(topic.Time);
    if (screen_.IsSelectedChannel(channel)) {
        screen_.SetChannelIcon(channel, IconRole::ReadChannel);
        screen_.SetWindowCaption(TopicCaption(topic));
    } else {
        screen_.SetChannelIcon(channel, IconRole::UnreadChannel);
    }
    // The topic is a peer's text and may carry colours; the marker after it
    // brings the line back to the topic colour.
    const std::string topicText = topic.Text + "#^0022FF";
    screen_.AddChannelLine(channel,
                           "#^0022FF" + catalogue_.Format("TopicChange", {topic.SetterNick, topicText, when}));
    screen_.RefreshChannelIcons();
    // The console line also names the channel, which the line in the channel's own tab leaves out.
    console_.Add("#^0022FF" + catalogue_.Format("TopicChangeC", {topic.SetterNick, channel, topicText, when}));
    sounds_.PlayEventSound("topic_change");
}

void EventPresenter::Show(const ChatLineReceived& e) {
    const std::string& channel = e.Channel;
    // "#" is the console's name; nothing a peer sends may land there.
    if (channel == kConsolePage || !screen_.HasChannelTab(channel)) return;
    // A line that names the own nick (not one of the own lines) is a
    // mention: its tab keeps the mention icon until it is looked at, the
    // nick shows in the mention colour, and the user may hear and see it
    // from elsewhere.
    const std::string own = OwnNick ? OwnNick() : std::string();
    // An empty own nick, also when OwnNick is not set, turns mention detection off.
    const bool mention = !own.empty() && e.From != own && NamesNick(e.Text, own);
    const bool selected = screen_.IsSelectedChannel(channel);
    // Read before the icon is set below: a plain line that follows a mention must not turn the
    // mention icon into the unread one.
    const bool marked = mention || screen_.ChannelIcon(channel) == IconRole::Mention;
    // Selection comes first: a mention in the channel being looked at still gets the read icon.
    screen_.SetChannelIcon(channel, selected ? IconRole::ReadChannel
                                    : marked ? IconRole::Mention
                                             : IconRole::UnreadChannel);
    const std::string shownNick = Settings.ChannelNickLinks ? ":#" + e.From + "^#K" : e.From;
    // After a mention's nick the colour goes back to black, so only the nick stands out; other
    // lines are black from the nick on.
    screen_.AddChannelLine(channel, "#^666666[" + times_.Now() + "] " + (mention ? kMentionColour : "#^000000") +
                                        shownNick + (mention ? "#^000000: " : ": ") + e.Text);
    screen_.RefreshChannelIcons();
    // One sound a line: a mention falls back to the ordinary sound when PlayMentionSound returns
    // false.
    if (!mention || !sounds_.PlayMentionSound()) sounds_.PlayEventSound("chat_line");
    if (mention && Notify)
        Notify(NoticeEvent::Mention, catalogue_.Format("Mention", {e.From, channel}), e.Text,
               Conversation::ChannelPage(channel));
}

Conversation EventPresenter::PrivateFrom(const std::string& time, const std::string& nick,
                                         const std::string& address) const {
    // With this setting the time is not part of what names the page, so messages from the same
    // nick and address lead to the same conversation; without it the arrival time goes in as well.
    if (Settings.ConversationPerPerson) return Conversation::Person(nick, address);
    return Conversation::ReceivedMessage(time, nick, address);
}

void EventPresenter::ShowPrivate(const Conversation& conversation, const std::string& nick, const std::string& time,
                                 const std::string& text) {
    screen_.AddIncomingMessagePage(conversation, IconRole::Private);
    screen_.AddMessageLine(conversation, PrivateMessageLine(nick, time, Settings.MyColor, text));
}

void EventPresenter::Show(const PrivateMessageReceived& e) {
    // Read once, so the page and the line show the same time even if the clock moves on in
    // between.
    const std::string time = times_.Now();
    const Conversation conversation = PrivateFrom(time, e.From, e.Address);
    ShowPrivate(conversation, e.From, time, e.Text);
    screen_.RefreshMessageIcons();
    sounds_.PlayEventSound("message");
    if (Notify) Notify(NoticeEvent::PrivateMessage, e.From, e.Text, conversation);
}

void EventPresenter::ShowFileOffer(const FileOfferArrival& offer) {
    const std::string time = times_.Now();
    const std::string& nick = offer.From;
    const std::string size = SizeText(offer.Size, catalogue_);
    const std::string text = catalogue_.Format("FileOfferLine", {offer.Name, size});
    const Conversation conversation = PrivateFrom(time, nick, offer.Address);
    ShowPrivate(conversation, nick, time, text);
    // Ties the page to the offer by its id; ShowPrivate has to add the page first.
    screen_.AttachFileOffer(conversation, offer.Id);
    screen_.RefreshMessageIcons();
    console_.Add("#^888866" + catalogue_.Format("FileOfferC", {time, nick, offer.Name, size}));
    sounds_.PlayEventSound("message");
    // A file offer has no notice kind of its own and is reported as a private message, with the
    // offer text as body.
    if (Notify) Notify(NoticeEvent::PrivateMessage, nick, text, conversation);
}

void EventPresenter::ShowFileEvent(const FileEvent& e) {
    const std::string time = times_.Now();
    const bool upload = e.Direction == TransferDirection::Upload;
    const std::string size = SizeText(e.Size, catalogue_);
    // Every kind but Failed prints its line and returns; Failed goes on to the code below the
    // switch.
    switch (e.Kind) {
    case FileEventKind::Offered:
        console_.Add("#^888866" + catalogue_.Format("FileOfferedC", {time, e.Nick, e.Name, size}));
        return;
    case FileEventKind::Started:
        // The argument order differs by direction: nick then name for an upload, name then nick
        // for a download. The catalogue texts are filled from these lists, so a text and its call
        // must change together.
        console_.Add("#^888866" + (upload ? catalogue_.Format("FileSendingC", {time, e.Nick, e.Name})
                                          : catalogue_.Format("FileReceivingC", {time, e.Name, e.Nick})));
        return;
    case FileEventKind::Done:
        console_.Add("#^888866" + (upload ? catalogue_.Format("FileSentC", {time, e.Nick, e.Name})
                                          : catalogue_.Format("FileReceivedC", {time, e.Name, e.Nick, e.Path})));
        return;
    case FileEventKind::Declined:
        console_.Add("#^666666" + catalogue_.Format("FileYouDeclinedC", {time, e.Name, e.Nick}));
        return;
    case FileEventKind::Failed:
        break;
    }
    // A peer who cancels an upload before it started has declined the offer; once started, the
    // same reason is printed as a cancellation.
    if (upload && e.Why == TransferFailure::CancelledByPeer && !e.Started) {
        console_.Add("#^666666" + catalogue_.Format("FileDeclinedC", {time, e.Nick, e.Name}));
        return;
    }
    const std::string why = FailureText(e.Why, e.Direction, e.Started, e.Nick, catalogue_);
    // A cancellation by either side is grey, any other failure red.
    if (e.Why == TransferFailure::Cancelled || e.Why == TransferFailure::CancelledByPeer)
        console_.Add("#^666666" + catalogue_.Format("FileCancelledC", {time, e.Name, e.Nick, why}));
    else
        console_.Add("#^FF0000" + catalogue_.Format("FileFailedC", {time, e.Name, e.Nick, why}));
}

void EventPresenter::Show(const MessageToAllReceived& e) {
    // Switched off, such a message leaves no trace here: no page, sound or notice.
    if (Settings.MultiMessagesDisabled) return;
    const std::string time = times_.Now();
    const std::string& nick = e.From;
    const std::string& text = e.Text;
    // Answered privately: the page holds the sender's address, not "all".
    const Conversation conversation = Conversation::ReceivedToAll(time, nick, e.Address);
    screen_.AddIncomingMessagePage(conversation, IconRole::MultiAddress);
    screen_.AddMessageLine(conversation, "\r\n#^666666>" + nick + " " + catalogue_.Text("MultiMessage") + " [" +
                                             time + "] " + OwnColourMarker(Settings.MyColor) + "\r\n" + text);
    screen_.RefreshMessageIcons();
    sounds_.PlayEventSound("mass_message");
    if (Notify) Notify(NoticeEvent::MultiMessage, nick, text, conversation);
}

void EventPresenter::Show(const DeliveryConfirmed& e) {
    // Stays unset for other codes, which return below without a line or sound.
    std::string_view key;
    if (e.Code == cmdPrivate || e.Code == cmdMulti)
        key = "Message_received";
    else if (e.Code == cmdBell)
        key = "Bell_received";
    else
        return;
    console_.Add("#^888866" + FormatDescribed(catalogue_, key, times_.Now(), e.Peer.Nick, e.Peer.StatusText));
    sounds_.PlayEventSound("confirm");
}

void EventPresenter::Show(const UnknownCommand& e) {
    console_.Add(times_.DateTimeNow() + " " + UnknownCommandText(e.Code, e.Address));
}

void EventPresenter::Show(const NickChanged& e) {
    screen_.PeerRenamed(e.OldNick, e.NewNick);
    console_.Add("#^666666" + catalogue_.Format("User_change_Nik", {times_.Now(), e.OldNick, e.NewNick, e.Address}));
}

void EventPresenter::Show(const InfoReceived& e) {
    console_.Add("\r\n\r\n\r\n#^666666" + catalogue_.Format("Info", {times_.Now(), e.From, e.Address, e.Text}));
}

void EventPresenter::Show(const BellRung& e) {
    // While the user is Offline a bell is dropped whole, with no line, sound or notice. If
    // OwnStatus is not set, it goes through.
    if (OwnStatus && OwnStatus() == PeerStatus::Offline) return;
    const std::string line = catalogue_.Format("Bell", {times_.Now(), e.Peer.Nick, e.Number});
    console_.Add("#^888866" + line);
    // Bells ring even when event sounds are muted.
    sounds_.PlayBell(e.Number);
    // The notice gets the line without its colour marker, and points to the console, where the
    // line was written.
    if (Notify) Notify(NoticeEvent::Bell, e.Peer.Nick, line, Conversation::ConsolePage());
}

std::string PrivateMessageLine(const std::string& nick, const std::string& time, std::uint32_t colour,
                               const std::string& text) {
    return "\r\n#^666666>" + nick + " [" + time + "]" + OwnColourMarker(colour) + "\r\n" + text;
}

std::string UnknownCommandText(std::uint16_t code, const std::string& address) {
    // "Неизвесная команда " in Windows-1251.
    static const char kUnknownCommand[] =
        "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0 ";
    // The code is written in decimal.
    return kUnknownCommand + std::to_string(code) + " " + address;
}

} // namespace kelvo
