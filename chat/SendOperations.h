#pragma once
// What the composer, the user list's menu and the toolbar send: chat lines
// to the selected channel, private messages to a message page's
// recipients, messages to all, channel topics and bells; the opening of
// message pages for the selected users. Every failure becomes a red
// console line; nothing is shown in a dialog.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/ChatSession.h"
#include "chat/DeliveryTracker.h"

namespace kelvo {

class ChatScreen;
class HistoryRecorder;
class ChatSession;
class Composer;
struct ComposedText;
class MessageCatalogue;
class SentHistory;
class UserListSource;
struct UserEntry;

class SendOperations {
public:
    SendOperations(ChatSession& session, ChatScreen& screen, Composer& composer, const UserListSource& users,
                   const MessageCatalogue& catalogue, SentHistory& history);

    // Filled by the window before use.
    // ConsoleAdd: a markup line on the console (ChatConsole::Add).
    std::function<void(const std::string& line)> ConsoleAdd;
    // RunConsoleCommand on the composer's plain text: true when it was a
    // command (ConsoleCommands::Run).
    std::function<bool(const std::string& plainText)> RunConsoleCommand;
    // A modal input box; cancelling gives back the initial text.
    std::function<std::string(const std::string& caption, const std::string& prompt, const std::string& initial)>
        InputBox;
    // The time text of chat lines and captions (TimeTexts::Now).
    std::function<std::string()> TimeNow;
    // Whether one person's messages gather on one page (chat.ini's
    // ConversationPerPerson); none: a page per message.
    std::function<bool()> PagePerPerson;
    // The own text colour now (0x00BBGGRR), for the own lines on a person's page.
    std::function<std::uint32_t()> OwnColour;
    // Where own messages sent from a message page are kept (none: not kept).
    HistoryRecorder* History = nullptr;
    // Follows each sent message's delivery by the engine's ids (none: the
    // lines are kept as sending).
    DeliveryTracker* Delivery = nullptr;

    // The composer's send key. On the page "~": the text goes into the
    // sent-text history, then to the console commands, and when it was no
    // command, to the selected channel. On a message page: to its
    // recipients, and when that fails the console is shown so its error
    // lines are seen. True when the shown message page is to be closed (the
    // caller closes it as "Закрыть" does); a person's page stays, with the
    // text as the own line at its end and the written text cleared.
    bool SendFromComposer(const ComposedText& text);

    // The text as a chat line to its channel; nothing on the console tab or
    // for an empty text. The composer is cleared once the line went out.
    void SendToChannel(const ComposedText& text);
    // The shown message page's text to its recipients, or to all. True
    // when every recipient was found and the text went out. The page is not
    // cleared: delivery is reported by the confirmations.
    bool SendToMessagePage(const ComposedText& text);
    // A new message page for the selected users, or to all; one user's own
    // page when messages gather per person (shown again when it is open).
    void OpenMessagePage(bool toAll);
    // Asks for the channel's topic and sets it.
    void EditTopic(const std::string& channel);
    // Bell 0 to the first selected user.
    void RingSelectedUser();
    // Asks for a bell number, then rings the first selected user.
    void RingSelectedUserChoosingBell();

    // True when no character is outside "0" to "9" (also for "").
    static bool IsDigits(std::string_view text);

private:
    void ConsoleError(const std::string& text);
    void ReportTooLong();
    // A red console line for an outcome that is not Sent; false then.
    bool Report(SendOutcome outcome, const std::string& nick, const std::string& address);
    void SendBellToFirstSelected(int number);
    // Tracks the line sent to `recipients` and records it at each
    // recipient's conversation (one place for a message to all).
    void KeepSent(std::vector<DeliveryRecipient> recipients, bool toAll, const std::string& text);
    const UserEntry* FirstSelected(std::vector<UserEntry>& entries) const;

    ChatSession& session_;
    ChatScreen& screen_;
    Composer& composer_;
    const UserListSource& users_;
    const MessageCatalogue& catalogue_;
    SentHistory& history_;
    // The last line sent from a message page: its key and state, for its
    // own line on a person's page.
    OutgoingKey lastSent_ = 0;
    DeliveryState lastState_;
};

} // namespace kelvo
