#include "chat/SendOperations.h"

#include <charconv>

#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/CommaList.h"
#include "chat/Composer.h"
#include "chat/MessageCatalogue.h"
#include "chat/SentHistory.h"
#include "chat/TextTrim.h"
#include "chat/UserListSource.h"
#include "net/ukelvo.h"

namespace kelvo {

namespace {

constexpr std::string_view kRed = "#^FF0000";
// The catalogue text for a text the engine cannot fit into one datagram.
constexpr std::string_view kTooLongKey = "TextTooLong";

// Bell numbers as the input box takes them: digits only, one to five.
constexpr std::size_t kBellDigitsBelow = 6;

} // namespace

SendOperations::SendOperations(ChatSession& session, ChatScreen& screen, Composer& composer,
                               const UserListSource& users, const MessageCatalogue& catalogue,
                               SentHistory& history)
    : session_(session), screen_(screen), composer_(composer), users_(users), catalogue_(catalogue),
      history_(history) {}

bool SendOperations::IsDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void SendOperations::ConsoleError(const std::string& text) {
    if (ConsoleAdd) ConsoleAdd(std::string(kRed) + text);
}

void SendOperations::ReportTooLong() { ConsoleError(catalogue_.Text(kTooLongKey)); }

bool SendOperations::SendFromComposer() {
    if (composer_.ShownMessagePage()) {
        if (SendKMessage()) return true;
        screen_.ActivateConsole();
        return false;
    }
    // The history comes first, so a console command is recalled as well.
    history_.HistoryAdd(composer_.TextAsMarkup());
    if (RunConsoleCommand && RunConsoleCommand(composer_.PlainText())) return false;
    SendMes();
    return false;
}

void SendOperations::SendMes() {
    const std::string text = TrimControls(composer_.TextAsMarkup());
    const std::string channel = composer_.SelectedChannel();
    if (text.empty() || channel == kConsolePage) return;
    TKelvo& engine = session_.Engine();
    // The own line is not added here: it shows when our own broadcast comes back.
    if (!engine.SendChatLine(channel, text, engine.BroadcastAddress)) {
        ReportTooLong();  // the composer keeps the text to be shortened
        return;
    }
    screen_.ClearComposer();
}

bool SendOperations::SendKMessage() {
    const auto page = composer_.ShownMessagePage();
    if (!page) return false;
    const std::string text = TrimControls(composer_.TextAsMarkup());
    if (text.empty()) return true;
    TKelvo& engine = session_.Engine();
    if (page->AllUsers) {
        if (engine.SendMulti(text)) return true;
        ReportTooLong();
        return false;
    }

    bool result = true;
    const std::vector<std::string> recipients = SplitCommaList(page->Recipients);
    const std::vector<std::string> nicks = CaptionNicks(page->Caption);
    const std::vector<PeerInfo> peers = session_.Peers();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::string& address = recipients[i];
        if (address.empty()) continue;
        bool matched = false;
        // Every peer at the address, in table order, so a message to an
        // address shared by several copies reaches all their users.
        for (const PeerInfo& peer : peers) {
            if (peer.Address != address || peer.Status == '5') continue;
            matched = true;
            if (!engine.SendPrivate(peer.Nick, text, peer.Address)) {
                // The same text for everyone: no recipient can take it.
                ReportTooLong();
                return false;
            }
        }
        if (!matched) {
            result = false;
            const std::string nick = i < nicks.size() ? nicks[i] : std::string();
            ConsoleError(catalogue_.Text("CantSendMessage") + " " + nick + "[" + address + "]");
        }
    }
    return result;
}

void SendOperations::CreateKMesage(bool toAll) {
    std::string addresses, nicks;
    for (const UserEntry& e : users_.Entries()) {
        if (!e.Selected) continue;
        addresses += "," + e.Address;
        nicks += "," + e.Nick;
    }
    if (addresses.empty() && !toAll) {
        ConsoleError(catalogue_.Text("NoUsersSelect"));
        screen_.ActivateConsole();
        return;
    }
    if (toAll) addresses = nicks = "@" + catalogue_.Text("MultiMessage");
    NewMessagePage page;
    page.Caption = "[" + (TimeNow ? TimeNow() : std::string()) + "] " + nicks + "->";
    page.Icon = toAll ? IconRole::MultiAddress : IconRole::Private;
    page.Recipients = addresses;
    page.AllUsers = toAll;
    composer_.OpenMessagePage(page);
    screen_.RefreshMessageIcons();
}

void SendOperations::ToolButton6Click() {
    const std::string channel = composer_.SelectedChannel();
    if (channel == kConsolePage) return;
    const auto topic = session_.Topic(channel);
    const std::string current = topic ? topic->TopicText : std::string();
    const std::string answer = InputBox ? InputBox(catalogue_.Text("ChanelTopic") + " " + channel,
                                                   catalogue_.Text("Topic"), current)
                                        : current;
    if (answer == current) return;
    TKelvo& engine = session_.Engine();
    const std::string text = " [ " + answer + " : " + engine.OwnNick() + "]";
    if (!engine.SetTopic(channel, text, UnixNow ? UnixNow() : 0)) {
        ReportTooLong();
        return;
    }
    // Shown here as a topic from the network would be.
    if (session_.Events.OnTopicChange) session_.Events.OnTopicChange(channel, session_.Topic(channel));
}

void SendOperations::N22Click() { SendBellToFirstSelected(0); }

void SendOperations::N23Click() {
    const std::string caption = catalogue_.Text("NumBell");
    std::string answer;
    do {
        answer = InputBox ? InputBox(caption, caption, "0") : "0";
    } while (!IsDigits(answer) || answer.empty() || answer.size() >= kBellDigitsBelow);
    int number = 0;
    std::from_chars(answer.data(), answer.data() + answer.size(), number);
    SendBellToFirstSelected(number);
}

const UserEntry* SendOperations::FirstSelected(std::vector<UserEntry>& entries) const {
    entries = users_.Entries();
    for (const UserEntry& e : entries)
        if (e.Selected) return &e;
    return nullptr;
}

void SendOperations::SendBellToFirstSelected(int number) {
    std::vector<UserEntry> entries;
    const UserEntry* first = FirstSelected(entries);
    if (!first) {
        ConsoleError(catalogue_.Text("NoUsersSelect"));
        screen_.ActivateConsole();
        return;
    }
    // The list is rebuilt at most once per pass of the event loop, so the
    // peer may have left since; the engine carries the number's low 16 bits.
    if (!session_.FindPeer(first->Nick, first->Address)) {
        ConsoleError(catalogue_.Text("UserNotFound") + " " + first->Nick + "[" + first->Address + "]");
        return;
    }
    if (!session_.SendBell(first->Nick, first->Address, number)) ReportTooLong();
}

std::vector<std::string> CaptionNicks(std::string_view caption) {
    const auto timeEnd = caption.find("] ");
    if (caption.empty() || caption.front() != '[' || timeEnd == std::string_view::npos) return {};
    std::string_view rest = caption.substr(timeEnd + 2);
    if (rest.starts_with("<-")) {
        rest.remove_prefix(2);
        if (rest.starts_with("@")) rest.remove_prefix(1);
        else if (rest.ends_with(",")) rest.remove_suffix(1);
        return {std::string(rest)};
    }
    if (!rest.ends_with("->")) return {};
    rest.remove_suffix(2);
    // Split on commas alone: nicks may hold blanks.
    std::vector<std::string> nicks;
    for (;;) {
        const auto comma = rest.find(',');
        nicks.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return nicks;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace kelvo
