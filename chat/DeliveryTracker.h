#pragma once
// What became of each outgoing line: a line the user sent goes to one or
// more recipients (a private message to each peer of its page, a message to
// all to every peer the engine awaits), each carrying the engine's number
// of the message it got (MessageId). The engine names that number in
// every confirmation and failure; the tracker turns them into the line's
// state per recipient (sending, delivered, failed) and says when it
// changes. No widgets, no clock: the window draws the mark (MarkOf) and
// the history stores the state.
//
// A message to all: its recipients are the peers the engine awaits when it
// goes out (ChatSession::AwaitingConfirmation), so "delivered to N of M"
// counts M as the peers present then, offline ones included (they confirm
// without showing it). A peer who comes later is not one of the M; a peer
// who leaves before confirming counts as not delivered.
//
// Memory stays bounded whatever the peers do: a line leaves once every
// recipient confirmed; a settled line with a failure is kept a while
// (kKeptSettled lines) so that a confirmation that still comes late turns
// it to delivered; at most kMaxOpen lines wait, beyond that the oldest is
// given up.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/EngineEvents.h"

namespace kelvo {

class MessageCatalogue;

// Identifies one outgoing line (on its page and in the history).
using OutgoingKey = std::uint64_t;

struct DeliveryRecipient {
    enum class State { Sending, Delivered, Failed };
    std::string Nick;
    std::string Address;
    MessageId Id = 0; // 0: nothing was sent to this recipient
    State Now = State::Sending;
    bool operator==(const DeliveryRecipient&) const = default;
};

struct DeliveryState {
    std::vector<DeliveryRecipient> Recipients;
    bool ToAll = false; // a message to all: the tip counts rather than names alone

    int Count(DeliveryRecipient::State state) const;
    int Delivered() const { return Count(DeliveryRecipient::State::Delivered); }
    int Failed() const { return Count(DeliveryRecipient::State::Failed); }
    int Waiting() const { return Count(DeliveryRecipient::State::Sending); }
    // No recipient is waiting any more.
    bool Settled() const { return Waiting() == 0; }
    // The recipients at one address (a private conversation's share).
    DeliveryState At(const std::string& address) const;
    bool operator==(const DeliveryState&) const = default;
};

class DeliveryTracker {
public:
    static constexpr std::size_t kMaxOpen = 4096;
    static constexpr std::size_t kKeptSettled = 256;
    // Outcomes of messages not tracked (yet): a send to a recipient the
    // engine does not know fails inside the send, before its line is
    // tracked.
    static constexpr std::size_t kEarlyOutcomes = 64;

    // Told of each change of a tracked line's state, after Track.
    std::function<void(OutgoingKey, const DeliveryState&)> Changed;

    // A new outgoing line; its state (Find) holds at once what the engine
    // reported of its messages before this call, and every recipient
    // without a message (Id 0) as failed.
    OutgoingKey Track(std::vector<DeliveryRecipient> recipients, bool toAll = false);
    void Confirmed(const DeliveryConfirmed& confirmed);
    void Failed(const DeliveryFailed& failed);
    // The two above for any engine event (others are ignored).
    void Take(const EngineEvent& event);
    // The session ends: nobody waited for will confirm now.
    void GiveUpAll();

    // The line's state while the tracker keeps it.
    std::optional<DeliveryState> Find(OutgoingKey key) const;
    std::size_t Kept() const { return lines_.size(); }

private:
    void Apply(MessageId id, const std::string& address, bool delivered);
    // Bookkeeping after a line changed (or was tracked): a line all
    // delivered leaves, a settled one joins the kept few.
    void Settle(OutgoingKey key);
    void Forget(OutgoingKey key);
    void Report(OutgoingKey key);

    struct Outcome {
        MessageId Id = 0;
        std::string Address;
        bool Delivered = false;
    };
    OutgoingKey lastKey_ = 0;
    std::map<OutgoingKey, DeliveryState> lines_;
    std::unordered_map<MessageId, OutgoingKey> byId_;
    std::deque<OutgoingKey> settled_;
    std::deque<Outcome> early_;
};

// The mark a line gets, as a value the window draws.
enum class DeliveryMarkKind { Sending, Partly, Delivered, NotDelivered };
struct DeliveryMark {
    DeliveryMarkKind Kind = DeliveryMarkKind::Sending;
    std::string Tip; // Windows-1251, one part a line: "Delivered to vera\r\nWaiting for ivan"
    bool operator==(const DeliveryMark&) const = default;
};

// Sending while nobody confirmed and somebody is waited for; Partly when
// some confirmed and not all; Delivered when all did; NotDelivered when
// nobody did and nobody is waited for (also a line with no recipients).
DeliveryMarkKind MarkKindOf(int delivered, int waiting, int recipients);
DeliveryMark MarkOf(const DeliveryState& state, const MessageCatalogue& catalogue);

} // namespace kelvo
