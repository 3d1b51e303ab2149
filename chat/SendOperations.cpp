#include "chat/SendOperations.h"

#include <charconv>

#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/Composer.h"
#include "chat/EventPresenter.h"
#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "chat/SentHistory.h"
#include "chat/TextTrim.h"
#include "chat/UserListSource.h"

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

bool SendOperations::Report(SendOutcome outcome, const std::string& nick, const std::string& address) {
    switch (outcome) {
    case SendOutcome::Sent: return true;
    case SendOutcome::TooLong: ReportTooLong(); return false;
    case SendOutcome::NoSuchPeer: ConsoleError(catalogue_.Text("UserNotFound") + " " + nick + "[" + address + "]"); return false;
    case SendOutcome::NotRunning: return false;
    }
    return false;
}

bool SendOperations::SendFromComposer(const ComposedText& text) {
    if (text.Page) {
        if (!SendToMessagePage(text)) {
            screen_.ActivateConsole();
            return false;
        }
        const Conversation& with = text.Page->With;
        if (with.Kind != ConversationKind::Person) return true;
        const std::string sent = TrimControls(text.Markup);
        if (sent.empty()) return false;
        screen_.ClearComposer();
        screen_.AddOwnMessageLine(with,
                                  PrivateMessageLine(session_.OwnNick(), TimeNow ? TimeNow() : std::string(),
                                                     OwnColour ? OwnColour() : 0, sent),
                                  lastSent_, MarkOf(lastState_, catalogue_));
        return false;
    }
    // The history comes first, so a console command is recalled as well.
    history_.HistoryAdd(text.Markup);
    if (RunConsoleCommand && RunConsoleCommand(text.Plain)) return false;
    SendToChannel(text);
    return false;
}

void SendOperations::SendToChannel(const ComposedText& composed) {
    const std::string text = TrimControls(composed.Markup);
    if (text.empty() || composed.Channel == kConsolePage) return;
    // The own line is not added here: it shows when our own broadcast comes back.
    if (!Report(session_.SendChatLine(composed.Channel, text), {}, {})) return; // the composer keeps the text
    screen_.ClearComposer();
}

bool SendOperations::SendToMessagePage(const ComposedText& composed) {
    if (!composed.Page) return false;
    const MessagePageView& page = *composed.Page;
    const std::string text = TrimControls(composed.Markup);
    if (text.empty()) return true;
    if (page.With.ToEveryone()) {
        const SendResult sent = session_.SendToAll(text);
        if (!Report(sent.Outcome, {}, {})) return false;
        // Those present when it went out: the M of "delivered to N of M".
        std::vector<DeliveryRecipient> recipients;
        for (const PeerInfo& peer : session_.AwaitingConfirmation(sent.Id))
            recipients.push_back({.Nick = peer.Nick, .Address = peer.Address, .Id = sent.Id});
        KeepSent(std::move(recipients), true, text);
        return true;
    }

    bool result = true;
    std::vector<DeliveryRecipient> sentTo;
    const std::vector<PeerInfo> peers = session_.Peers();
    for (const ConversationPeer& recipient : page.With.Peers) {
        const std::string& address = recipient.Address;
        if (address.empty()) continue;
        bool matched = false;
        // Every peer at the address, in table order, so a message to an
        // address shared by several copies reaches all their users.
        for (const PeerInfo& peer : peers) {
            if (peer.Address != address || peer.Status == PeerStatus::Offline) continue;
            matched = true;
            // The same text for everyone: when one cannot take it, none can.
            const SendResult sent = session_.SendPrivate(peer.Nick, peer.Address, text);
            if (!Report(sent.Outcome, peer.Nick, peer.Address)) {
                // What went out to the others before is kept all the same.
                if (!sentTo.empty()) KeepSent(std::move(sentTo), false, text);
                return false;
            }
            sentTo.push_back({.Nick = peer.Nick, .Address = peer.Address, .Id = sent.Id});
        }
        if (!matched) {
            result = false;
            ConsoleError(catalogue_.Text("CantSendMessage") + " " + recipient.Nick + "[" + address + "]");
        }
    }
    if (!sentTo.empty()) KeepSent(std::move(sentTo), false, text);
    return result;
}

void SendOperations::KeepSent(std::vector<DeliveryRecipient> recipients, bool toAll, const std::string& text) {
    lastState_ = DeliveryState{recipients, toAll};
    lastSent_ = 0;
    if (Delivery) {
        lastSent_ = Delivery->Track(recipients, toAll);
        if (auto now = Delivery->Find(lastSent_)) lastState_ = std::move(*now);
    }
    if (!History) return;
    const std::string own = session_.OwnNick();
    if (toAll) {
        History->RecordSent(HistoryKind::ToAllOut, HistoryPlace::Private({}, {}), own, text, lastSent_, lastState_);
        return;
    }
    for (const DeliveryRecipient& r : recipients)
        History->RecordSent(HistoryKind::PrivateOut, HistoryPlace::Private(r.Nick, r.Address), own, text, lastSent_,
                            lastState_);
}

void SendOperations::OpenMessagePage(bool toAll) {
    std::vector<ConversationPeer> peers;
    for (const UserEntry& e : users_.Entries())
        if (e.Selected) peers.push_back({e.Nick, e.Address});
    if (peers.empty() && !toAll) {
        ConsoleError(catalogue_.Text("NoUsersSelect"));
        screen_.ActivateConsole();
        return;
    }
    const std::string time = TimeNow ? TimeNow() : std::string();
    NewMessagePage page;
    if (toAll) page.With = Conversation::WrittenToAll(time);
    else if (peers.size() == 1 && PagePerPerson && PagePerPerson())
        page.With = Conversation::Person(peers.front().Nick, peers.front().Address);
    else page.With = Conversation::Written(time, std::move(peers));
    page.Icon = toAll ? IconRole::MultiAddress : IconRole::Private;
    composer_.OpenMessagePage(page);
    screen_.RefreshMessageIcons();
}

void SendOperations::EditTopic(const std::string& channel) {
    if (channel == kConsolePage) return;
    const auto topic = session_.Topic(channel);
    const std::string current = topic ? topic->Text : std::string();
    const std::string answer = InputBox ? InputBox(catalogue_.Text("ChanelTopic") + " " + channel,
                                                   catalogue_.Text("Topic"), current)
                                        : current;
    if (answer == current) return;
    // The changed record comes back as a topic event and is shown as one
    // from the network would be.
    Report(session_.SetTopic(channel, " [ " + answer + " : " + session_.OwnNick() + "]"), {}, {});
}

void SendOperations::RingSelectedUser() { SendBellToFirstSelected(0); }

void SendOperations::RingSelectedUserChoosingBell() {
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
    Report(session_.SendBell(first->Nick, first->Address, number).Outcome, first->Nick, first->Address);
}

} // namespace kelvo
