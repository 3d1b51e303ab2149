/*
 * Keeps the state of each sent line per recipient and turns it into a mark with a tip. Track gives
 * the line a key and indexes its message ids in byId_; Apply uses that index to find the line an
 * engine outcome belongs to, and parks outcomes it cannot place in early_ for a later Track.
 * Changes made after Track pass through Report, which settles the line before calling Changed.
 * Every key in settled_ also has an entry in lines_, so the difference of their sizes is never
 * negative. MarkOf works on a state alone and needs no tracker.
 */
#include "chat/DeliveryTracker.h"

#include <algorithm>
#include <utility>

#include "chat/MessageCatalogue.h"

namespace kelvo {

using State = DeliveryRecipient::State;

int DeliveryState::Count(State state) const {
    return static_cast<int>(std::count_if(Recipients.begin(), Recipients.end(),
                                          [state](const DeliveryRecipient& r) { return r.Now == state; }));
}

// ToAll is carried over, so the part of a message to all still gets a count in its tip: one
// confirmed recipient is counted as 1 of 1. An unknown address gives a part with no recipients.
DeliveryState DeliveryState::At(const std::string& address) const {
    DeliveryState part;
    part.ToAll = ToAll;
    for (const DeliveryRecipient& r : Recipients)
        if (r.Address == address) part.Recipients.push_back(r);
    return part;
}

OutgoingKey DeliveryTracker::Track(std::vector<DeliveryRecipient> recipients, bool toAll) {
    // Keys start at 1 and only rise, so the ordered map lines_ runs from the oldest line to the
    // newest.
    const OutgoingKey key = ++lastKey_;
    DeliveryState& state = lines_[key];
    state.ToAll = toAll;
    state.Recipients = std::move(recipients);
    for (DeliveryRecipient& r : state.Recipients) {
        if (r.Id == 0) {
            r.Now = State::Failed;
            continue;
        }
        byId_[r.Id] = key;
    }
    // What the engine said of these messages before the line was known.
    for (auto it = early_.begin(); it != early_.end();) {
        auto found = std::find_if(state.Recipients.begin(), state.Recipients.end(), [&](const DeliveryRecipient& r) {
            return r.Id == it->Id && r.Address == it->Address;
        });
        if (found == state.Recipients.end()) {
            ++it;
            continue;
        }
        // A delivery wins whichever order the outcomes came in: failed then delivered ends as
        // Delivered, and so does delivered then failed.
        if (it->Delivered) found->Now = State::Delivered;
        else if (found->Now == State::Sending) found->Now = State::Failed;
        it = early_.erase(it);
    }
    // Too many lines wait: the oldest is given up, so a peer that never
    // answers cannot make the tracker grow.
    if (lines_.size() - settled_.size() > kMaxOpen) {
        for (auto& [oldest, line] : lines_) {
            if (line.Settled()) continue;
            for (DeliveryRecipient& r : line.Recipients)
                if (r.Now == State::Sending) r.Now = State::Failed;
            // Report may erase lines from the map, so the loop must not step on after it; the
            // break below is needed.
            Report(oldest);
            break;
        }
    }
    // Settle and not Report: the caller has no key yet, so Changed stays silent about the new
    // line.
    Settle(key);
    return key;
}

void DeliveryTracker::Confirmed(const DeliveryConfirmed& confirmed) { Apply(confirmed.Id, confirmed.Peer.Address, true); }

void DeliveryTracker::Failed(const DeliveryFailed& failed) { Apply(failed.Id, failed.Peer.Address, false); }

void DeliveryTracker::Take(const EngineEvent& event) {
    if (const auto* confirmed = std::get_if<DeliveryConfirmed>(&event)) Confirmed(*confirmed);
    else if (const auto* failed = std::get_if<DeliveryFailed>(&event)) Failed(*failed);
}

// The engine names the message and the peer; only that peer's share of
// that line changes. A confirmation counts once; a failure never undoes
// one; a late confirmation turns a failure into a delivery.
void DeliveryTracker::Apply(MessageId id, const std::string& address, bool delivered) {
    if (id == 0) return;
    const auto line = byId_.find(id);
    if (line == byId_.end()) {
        // With 64 outcomes already waiting, the oldest is dropped for the newest. Outcomes for
        // lines already forgotten land here too.
        early_.push_back({id, address, delivered});
        if (early_.size() > kEarlyOutcomes) early_.pop_front();
        return;
    }
    const OutgoingKey key = line->second;
    DeliveryState& state = lines_.at(key);
    bool changed = false;
    for (DeliveryRecipient& r : state.Recipients) {
        if (r.Id != id || r.Address != address) continue;
        const State next = delivered ? State::Delivered : (r.Now == State::Sending ? State::Failed : r.Now);
        changed = changed || next != r.Now;
        r.Now = next;
    }
    if (changed) Report(key);
}

void DeliveryTracker::GiveUpAll() {
    // Keys are collected first because Report can erase lines while the map is being walked. With
    // 300 open lines and settled_ empty, the first 44 are forgotten on the way, yet Changed gets
    // the state of all 300.
    std::vector<OutgoingKey> open;
    for (const auto& [key, state] : lines_)
        if (!state.Settled()) open.push_back(key);
    for (OutgoingKey key : open) {
        for (DeliveryRecipient& r : lines_.at(key).Recipients)
            if (r.Now == State::Sending) r.Now = State::Failed;
        Report(key);
    }
}

void DeliveryTracker::Report(OutgoingKey key) {
    // A copy, since Settle may erase the line; Changed still gets its last state.
    const DeliveryState state = lines_.at(key);
    Settle(key);
    if (Changed) Changed(key, state);
}

void DeliveryTracker::Settle(OutgoingKey key) {
    const DeliveryState& state = lines_.at(key);
    if (!state.Settled()) return;
    // A line with no recipients also meets this test (0 of 0) and leaves at once, so Find has
    // nothing for it after Track.
    if (state.Delivered() == static_cast<int>(state.Recipients.size())) {
        // Nothing can change a line every recipient confirmed.
        settled_.erase(std::remove(settled_.begin(), settled_.end(), key), settled_.end());
        Forget(key);
        return;
    }
    if (std::find(settled_.begin(), settled_.end(), key) == settled_.end()) settled_.push_back(key);
    while (settled_.size() > kKeptSettled) {
        const OutgoingKey oldest = settled_.front();
        settled_.pop_front();
        Forget(oldest);
    }
}

void DeliveryTracker::Forget(OutgoingKey key) {
    const auto line = lines_.find(key);
    if (line == lines_.end()) return;
    for (const DeliveryRecipient& r : line->second.Recipients) {
        const auto id = byId_.find(r.Id);
        // An id that a newer line has taken over stays with that line.
        if (id != byId_.end() && id->second == key) byId_.erase(id);
    }
    lines_.erase(line);
}

std::optional<DeliveryState> DeliveryTracker::Find(OutgoingKey key) const {
    const auto line = lines_.find(key);
    return line == lines_.end() ? std::nullopt : std::optional<DeliveryState>(line->second);
}

DeliveryMarkKind MarkKindOf(int delivered, int waiting, int recipients) {
    if (recipients > 0 && delivered == recipients) return DeliveryMarkKind::Delivered;
    if (delivered > 0) return DeliveryMarkKind::Partly;
    return waiting > 0 ? DeliveryMarkKind::Sending : DeliveryMarkKind::NotDelivered;
}

namespace {

// At most this many nicks in one part of a tip; the rest are counted.
constexpr std::size_t kNamesShown = 8;

std::string NamesOf(const DeliveryState& state, State which, const MessageCatalogue& catalogue) {
    std::string names;
    std::size_t shown = 0, more = 0;
    for (const DeliveryRecipient& r : state.Recipients) {
        if (r.Now != which) continue;
        // For 11 matching nicks the first eight are joined and more ends at 3.
        if (shown == kNamesShown) {
            ++more;
            continue;
        }
        names += (shown++ ? ", " : "") + r.Nick;
    }
    if (more > 0) names = catalogue.Format("DeliveryMoreNames", {names, static_cast<int64_t>(more)});
    return names;
}

} // namespace

DeliveryMark MarkOf(const DeliveryState& state, const MessageCatalogue& catalogue) {
    const int total = static_cast<int>(state.Recipients.size());
    DeliveryMark mark{MarkKindOf(state.Delivered(), state.Waiting(), total), {}};
    if (total == 0) {
        mark.Tip = catalogue.Text("DeliveryNobody");
        return mark;
    }
    std::vector<std::string> parts;
    // A private line to one peer gets no count; its single group names that peer.
    if (state.ToAll || total > 1)
        parts.push_back(catalogue.Format("DeliveryCount", {static_cast<int64_t>(state.Delivered()), static_cast<int64_t>(total)}));
    const std::pair<State, const char*> groups[] = {
        {State::Delivered, "DeliveryDeliveredTo"},
        {State::Sending, "DeliveryWaitingFor"},
        {State::Failed, "DeliveryNotDeliveredTo"},
    };
    for (const auto& [which, key] : groups)
        if (state.Count(which) > 0) parts.push_back(catalogue.Format(key, {NamesOf(state, which, catalogue)}));
    for (std::size_t i = 0; i < parts.size(); ++i) mark.Tip += (i ? "\r\n" : "") + parts[i];
    return mark;
}

} // namespace kelvo
