#pragma once
// Turns the engine's events into chat lines: each line is built from
// fixed pieces and catalogue texts, goes to the page it belongs to (the
// console, a channel, a new message page) with its tab icon, and plays the
// event's sound. Nothing here knows how a widget paints.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/EngineEvents.h"
#include "chat/Conversation.h"
#include "chat/DesktopNotice.h"
#include "chat/TimeTexts.h"
#include "files/FileTransfers.h"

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
    // Private messages with one peer gather on one page per person; off:
    // every received message opens a page of its own.
    bool ConversationPerPerson = false;
};

// The colour of the speaker's nick in a channel line that names the own nick.
inline constexpr const char* kMentionColour = "#^D02010";

// A file offered to us: it came as a private message, whose text the page
// does not show (its tail is for this program); the offer's card does.
struct FileOfferArrival {
    std::string Id;
    std::string From;     // the sender's nick
    std::string Address;  // the sender's address
    std::string Name;     // the file's name, for the page's line
    std::uint64_t Size = 0;
};

// Something that happened to a file on its way, for its console line.
enum class FileEventKind {
    Offered,   // we offer a file (it is hashed and the offer went out)
    Started,   // the first bytes moved
    Done,      // received with its final name, or sent to the last byte
    Declined,  // we said no to an offer
    Failed,    // ended without a file (cancelled on either side included)
};

struct FileEvent {
    FileEventKind Kind = FileEventKind::Offered;
    TransferDirection Direction = TransferDirection::Upload;
    std::string Nick;  // the peer
    std::string Name;  // the file's name
    std::uint64_t Size = 0;
    std::string Path;  // Done, downloads: where the file is now
    TransferFailure Why = TransferFailure::Cancelled;  // Failed
    bool Started = false;  // Failed: whether any byte had moved
};

class EventPresenter {
public:
    EventPresenter(ChatScreen& screen, ChatConsole& console, const MessageCatalogue& catalogue,
                   SoundNotifier& sounds, TimeTexts times);

    PresenterSettings Settings;
    // The own status now (bells and nothing else are skipped when offline;
    // the engine already drops messages then).
    std::function<PeerStatus()> OwnStatus;
    // The own nick, for the lines that name it.
    std::function<std::string()> OwnNick;
    // Told of each private message, message to all and bell once its line
    // is shown: the sender's nick, the message's text (for a bell the text
    // of its console line) and the conversation whose page it went to (the
    // console for a bell, the channel for a mention).
    std::function<void(NoticeEvent event, const std::string& nick, const std::string& text,
                       const Conversation& conversation)>
        Notify;

    // Shows one event (the table's change and a failed send show nothing
    // here: the user list and the network watch take those).
    void Present(const EngineEvent& event);

    // The caption a topic gives the window: topic + " (" + setter + ")" +
    // version text. Also used when a channel tab is selected.
    std::string TopicCaption(const ChannelTopic& topic) const;
    // A channel's topic shown as its change is: a line on its page and on
    // the console, its tab marked, the caption when it is selected.
    void ShowTopic(const ChannelTopic& topic);

    // A file offered to us: a message page of its own, as a private
    // message opens one, with a readable line in place of the message's
    // text, the offer's card attached to that page, the message's sound and
    // a console line.
    void ShowFileOffer(const FileOfferArrival& offer);
    // The console line of a file on its way: grey for what goes well, red
    // for a failure, grey for a cancel or a decline.
    void ShowFileEvent(const FileEvent& event);

private:
    void Show(const PeerAnnounced& e);
    void Show(const PeerLeft& e);
    void Show(const PeerLost& e);
    void Show(const PeerStatusChanged& e);
    void Show(const TopicChanged& e);
    void Show(const ChatLineReceived& e);
    void Show(const PrivateMessageReceived& e);
    void Show(const MessageToAllReceived& e);
    void Show(const DeliveryConfirmed& e);
    // A message not delivered shows as its line's mark, not as a line.
    void Show(const DeliveryFailed&) {}
    void Show(const UnknownCommand& e);
    void Show(const NickChanged& e);
    void Show(const InfoReceived& e);
    void Show(const BellRung& e);
    void Show(const SendFailed&) {}
    void Show(const PeersChanged&) {}
    // The conversation a private message from the peer goes to: its person
    // page, or a page of its own opened now.
    Conversation PrivateFrom(const std::string& time, const std::string& nick, const std::string& address) const;
    // A private message's page opened when needed, its line, the sound and
    // the notice.
    void ShowPrivate(const Conversation& conversation, const std::string& nick, const std::string& time,
                     const std::string& text);

    ChatScreen& screen_;
    ChatConsole& console_;
    const MessageCatalogue& catalogue_;
    SoundNotifier& sounds_;
    TimeTexts times_;
};

// A private message's line on its page: the writer's nick and the time in
// grey, then the text in the own colour (the same for the peer's lines and
// the own ones on a person's page).
std::string PrivateMessageLine(const std::string& nick, const std::string& time, std::uint32_t colour,
                               const std::string& text);

// The console line of a datagram with an unknown code.
std::string UnknownCommandText(std::uint16_t code, const std::string& address);

} // namespace kelvo
