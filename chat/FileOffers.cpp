/*
 * Carries file offers as private messages and keeps a record of each one while it lives. An own
 * file goes from OfferFile through the transfers' OfferReady to a message sent by the session. An
 * incoming message goes through Recognise, which checks the sender against a copy of the peer
 * table, a rate and two bounds before it stores the offer and emits OfferArrived. Accept, Decline
 * and Cancel then act on the stored entry by id, and the transfers' signals come back through
 * PeerOf, which adds the peer. Recognise must see a message before AfterPeersChanged reports the
 * table entry that message made.
 */
#include "chat/FileOffers.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "chat/ChatSession.h"
#include "chat/FileTexts.h"
#include "chat/MessageCatalogue.h"
#include "files/SafeFileName.h"
#include "net/Datagram.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

// The name as the readable part shows it: short enough to leave the tail
// most of the message.
constexpr std::size_t kReadableNameBytes = 240;

} // namespace

FileOffers::FileOffers(ChatSession& session, FileTransfers& transfers, const MessageCatalogue& catalogue,
                       QObject* parent)
    : QObject(parent), session_(session), transfers_(transfers), catalogue_(catalogue) {
    connect(&transfers_, &FileTransfers::OfferReady, this, &FileOffers::OnOfferReady);
    connect(&transfers_, &FileTransfers::Progress, this, &FileOffers::OnProgress);
    connect(&transfers_, &FileTransfers::Queued, this, [this](const QString& id) {
        if (const std::optional<Peer> peer = PeerOf(id)) emit Queued(id, peer->nick, peer->address);
    });
    connect(&transfers_, &FileTransfers::Finished, this, &FileOffers::OnFinished);
    connect(&transfers_, &FileTransfers::Failed, this, &FileOffers::OnFailed);
    // A steady clock, because TakeRate and ReportFolded subtract times, and a wall clock set back
    // would give negative spans.
    Now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The hook holds one function, so the earlier one is kept, called first and put back by the
    // destructor.
    previousAfterPeersChanged_ = session_.AfterPeersChanged;
    session_.AfterPeersChanged = [this] {
        if (previousAfterPeersChanged_) previousAfterPeersChanged_();
        TakeTable();
    };
    // Peers already in the table count as known at once; without this, offers would be refused
    // until the table next changed.
    TakeTable();
    // The timer runs only while something is folded: Fold starts it and ReportFolded stops it.
    // With a tick each second, a flood is told up to about a second after its quiet time of 2000
    // ms has passed.
    foldTimer_.setInterval(1000);
    connect(&foldTimer_, &QTimer::timeout, this, [this] { ReportFolded(false); });
}

// The hook set by the constructor captures this, so it must not outlive the object. Folded offers
// not told yet are dropped here; FlushFolded tells them beforehand.
FileOffers::~FileOffers() { session_.AfterPeersChanged = previousAfterPeersChanged_; }

QString FileOffers::OfferFile(const std::string& nick, const std::string& address, const QString& path) {
    const QString id = transfers_.Offer(path, QString::fromStdString(address));
    // The entry is what OnOfferReady, OnFailed and PeerOf look up; a signal for an id without one
    // is dropped. The offer stays empty until the peer was told, which Cancel relies on.
    outgoing_[id] = Outgoing{Peer{nick, address, nick, nick}, std::nullopt};
    return id;
}

void FileOffers::OnOfferReady(const QString& id, const FileOffer& offer) {
    auto it = outgoing_.find(id);
    if (it == outgoing_.end()) return;
    // A copy, because the calls below can end in Forget, which erases the entry.
    const Peer peer = it->second.peer;
    // The text must fit a private message with both nicks in one datagram.
    const std::size_t fixed = HeaderSize + session_.OwnNick().size() + 1 + peer.nick.size() + 1 + 1;
    // The sizes are unsigned: without the test, nicks too long for a datagram would wrap to a huge
    // room instead of 0.
    const std::size_t room = fixed < MaxSendSize ? MaxSendSize - fixed : 0;
    const std::string readable = catalogue_.Format(
        "FileOffered", {ToCp1251(ShortenedFileName(SafeFileName(offer.name), kReadableNameBytes)), ToCp1251(FileSizeText(offer.size))});
    const QString text = OfferMessageText(offer, FromCp1251(readable), std::min(room, kMaxOfferTextBytes));
    const SendOutcome sent = text.isEmpty() ? SendOutcome::TooLong : session_.SendPrivate(peer.nick, peer.address, ToCp1251(text)).Outcome;
    if (sent != SendOutcome::Sent) {
        // Nobody can pull what nobody was told of.
        notSent_.insert(id);
        // The id has to be in notSent_ before this call, since OnFailed looks there to report
        // NotSent in place of the transfers' own reason.
        transfers_.CancelOffer(id);
        return;
    }
    // Looked up again because the entry may have gone during the send. Setting the offer marks the
    // peer as told, so a later Cancel sends a withdrawal.
    if (auto still = outgoing_.find(id); still != outgoing_.end()) still->second.offer = offer;
    emit OfferSent(peer.nick, peer.address, offer);
}

std::optional<FileOffers::Recognised> FileOffers::Recognise(const std::string& nick, const std::string& address,
                                                           const std::string& cp1251Text) {
    const QString text = FromCp1251(cp1251Text);
    if (const std::optional<OfferWithdrawal> withdrawal = ParseWithdrawalMessage(text))
        return Withdraw(address, *withdrawal);
    std::optional<FileOffer> offer = ParseOfferMessage(text);
    if (!offer) return std::nullopt;
    // Built before the checks, so that an offer refused further down still returns its description
    // and its raw text stays hidden.
    const Recognised recognised{*offer, false, Describe(*offer, false)};
    auto known = incoming_.find(offer->id);
    if (known != incoming_.end()) {
        // The same message again (a resend): no second arrival. An id some
        // other sender already used is not an offer this side can take.
        if (known->second.peer.address != address || !(known->second.offer == *offer)) return std::nullopt;
        return recognised;
    }
    // PeerOf and Cancel look among the own offers first, so an incoming offer under the same id
    // would be taken for the own one.
    if (outgoing_.count(offer->id)) return std::nullopt;

    // From here on the text is an offer: it never shows as a message, even
    // when it is refused.
    const auto names = known_.find(address);
    const bool nickKnown =
        names != known_.end() && std::find(names->second.begin(), names->second.end(), nick) != names->second.end();
    // The entry this message made in the table is no proof of anything.
    if (!nickKnown) broughtByOffer_.insert({nick, address});
    if (names == known_.end()) return recognised;  // nobody was known there: nothing to pull from
    Peer peer;
    peer.address = address;
    peer.claimed = nick;
    for (const std::string& name : names->second) peer.knownAs += (peer.knownAs.empty() ? "" : ", ") + name;
    // A nick the table did not know at this address is only a claim, so the address stands in for
    // it; the claim stays in peer.claimed.
    peer.nick = nickKnown ? nick : address;
    // The rate is asked first, so an offer refused for too many open ones still costs its sender a
    // token.
    if (!TakeRate(address) || OpenFrom(address) >= kMaxPerAddress) {
        Fold(peer.nick, address);
        return recognised;
    }
    // Bounded: the oldest offers not taken yet are forgotten first.
    while (incoming_.size() >= kMaxRemembered) {
        // Accepted offers are passed over because their downloads still need the entry. An id no
        // longer in incoming_ also matches, which clears it from the order.
        auto oldest = std::find_if(incomingOrder_.begin(), incomingOrder_.end(), [&](const QString& id) {
            auto it = incoming_.find(id);
            return it == incoming_.end() || !it->second.accepted;
        });
        // All remembered offers are being downloaded: nothing can be dropped, and the new offer is
        // folded below.
        if (oldest == incomingOrder_.end()) break;
        // Copied, because erasing from the deque destroys the string that the signal still needs.
        const QString gone = *oldest;
        incoming_.erase(gone);
        incomingOrder_.erase(oldest);
        emit OfferForgotten(gone);
    }
    if (incoming_.size() >= kMaxRemembered) {
        Fold(peer.nick, address);
        return recognised;
    }
    incoming_[offer->id] = Incoming{peer, *offer, false};
    incomingOrder_.push_back(offer->id);
    // Emitted after the entry is stored, so a slot can call Accept or Decline with the id straight
    // away.
    emit OfferArrived(peer.nick, address, *offer);
    return recognised;
}

// Returns a result even when nothing matches, so that the raw withdrawal text is left out of the
// page. In that case the offer carries only the id, and Describe uses it as the name.
FileOffers::Recognised FileOffers::Withdraw(const std::string& address, const OfferWithdrawal& withdrawal) {
    Recognised recognised;
    recognised.withdrawal = true;
    recognised.offer.id = withdrawal.id;
    auto it = incoming_.find(withdrawal.id);
    // Only who made the offer knows its token; an offer being pulled ends
    // through its transfer.
    if (it == incoming_.end() || it->second.peer.address != address || it->second.offer.token != withdrawal.token) {
        recognised.description = Describe(recognised.offer, true);
        return recognised;
    }
    recognised.offer = it->second.offer;
    recognised.description = Describe(recognised.offer, true);
    if (!it->second.accepted) {
        // Copied before Forget erases the entry, as the signal still names the peer.
        const Peer peer = it->second.peer;
        Forget(withdrawal.id, TransferDirection::Download);
        emit OfferWithdrawn(withdrawal.id, peer.nick, peer.address);
    }
    return recognised;
}

std::string FileOffers::Describe(const FileOffer& offer, bool withdrawal) const {
    const std::string name = ToCp1251(offer.name.isEmpty() ? offer.id : SafeFileName(offer.name));
    if (withdrawal) return catalogue_.Format("FileWithdrawn", {name});
    return catalogue_.Format("FileOfferLine", {name, SizeText(offer.size, catalogue_)});
}

// Rebuilds known_ from the session's table, leaving out entries that only an offer brought in.
// Example: an address is known as Ann, and an offer from it under the nick Bob turns its entry
// into Bob. The pair (Bob, address) is in broughtByOffer_, so the address gets no new nick and
// keeps Ann.
void FileOffers::TakeTable() {
    std::map<std::string, std::vector<std::string>> known;
    std::set<std::pair<std::string, std::string>> stillThere;
    for (const PeerInfo& peer : session_.Peers()) {
        const std::pair<std::string, std::string> key{peer.Nick, peer.Address};
        if (broughtByOffer_.count(key)) stillThere.insert(key);
        else known[peer.Address].push_back(peer.Nick);
    }
    // The table may have renamed an address's entry for an offer's nick:
    // the address stays known by the nicks it had.
    for (const auto& [nick, address] : stillThere)
        if (!known.count(address))
            if (auto before = known_.find(address); before != known_.end()) known[address] = before->second;
    known_ = std::move(known);
    // What left the table is forgotten: the set stays as small as the table.
    broughtByOffer_ = std::move(stillThere);
}

// A token bucket for each address: it starts with 32 tokens, gains one per 2000 ms up to 32, and
// each offer let through takes one. Parts of a token are kept: with an empty bucket, a try after
// 1000 ms finds 0.5 and is refused, and another 1000 ms later finds 1.0 and passes.
bool FileOffers::TakeRate(const std::string& address) {
    const std::int64_t now = Now();
    auto [it, fresh] = rates_.try_emplace(address, Bucket{static_cast<double>(kOfferBurst), now});
    Bucket& bucket = it->second;
    if (!fresh) {
        bucket.tokens = std::min<double>(kOfferBurst, bucket.tokens + static_cast<double>(now - bucket.at) /
                                                                         static_cast<double>(kOfferEveryMs));
        bucket.at = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    // Only addresses the table knows get here; the full ones can go.
    if (rates_.size() > 1024)
        for (auto r = rates_.begin(); r != rates_.end();)
            r = r->second.tokens >= kOfferBurst - 1 && r != it ? rates_.erase(r) : std::next(r);
    return true;
}

// Accepted offers do not count, so accepting or declining one makes room for another from the same
// address.
std::size_t FileOffers::OpenFrom(const std::string& address) const {
    std::size_t open = 0;
    for (const auto& [id, incoming] : incoming_)
        if (!incoming.accepted && incoming.peer.address == address) ++open;
    return open;
}

void FileOffers::Fold(const std::string& nick, const std::string& address) {
    const std::int64_t now = Now();
    // The first fold for an address creates the entry with a count of 0, which is how the start of
    // a flood is noticed. The latest nick wins.
    Folded& fold = folded_[address];
    if (fold.count == 0) fold.first = now;
    fold.nick = nick;
    ++fold.count;
    fold.last = now;
    if (!foldTimer_.isActive()) foldTimer_.start();
}

void FileOffers::FlushFolded() { ReportFolded(true); }

// Example: offers folded at 0, 1500 and 3000 ms are told together, with a count of 3, at the first
// tick from 5000 ms on. A flood that never pauses is told once 60 seconds have passed since its
// first offer, and the next fold starts a new count.
void FileOffers::ReportFolded(bool all) {
    const std::int64_t now = Now();
    std::vector<std::pair<std::string, Folded>> told;
    for (auto it = folded_.begin(); it != folded_.end();) {
        if (all || now - it->second.last >= kFoldQuietMs || now - it->second.first >= kFoldLongestMs) {
            told.emplace_back(it->first, it->second);
            it = folded_.erase(it);
        } else {
            ++it;
        }
    }
    if (folded_.empty()) foldTimer_.stop();
    // Emitted only after the loop is done with folded_, because a slot may lead to another Fold,
    // which changes the map and starts the timer again.
    for (const auto& [address, fold] : told) emit OffersFolded(fold.nick, address, fold.count);
}

bool FileOffers::Accept(const QString& id, const QString& folder) {
    auto it = incoming_.find(id);
    if (it == incoming_.end() || it->second.accepted) return false;
    // The entry stays after this, marked as taken: it can no longer be withdrawn or pushed out by
    // newer offers, and PeerOf finds the peer until OnFinished or OnFailed forgets it.
    it->second.accepted = true;
    transfers_.Accept(it->second.offer, QString::fromStdString(it->second.peer.address), folder);
    return true;
}

bool FileOffers::Decline(const QString& id) {
    auto it = incoming_.find(id);
    if (it == incoming_.end() || it->second.accepted) return false;
    transfers_.Decline(it->second.offer, QString::fromStdString(it->second.peer.address));
    Forget(id, TransferDirection::Download);
    return true;
}

// Ends own offers and accepted downloads; an offer not accepted yet gives false and is for
// Decline. The entries are not erased here but when the transfers report the end.
bool FileOffers::Cancel(const QString& id) {
    if (auto own = outgoing_.find(id); own != outgoing_.end()) {
        // The peer was told of it: it hears that the offer is closed.
        if (own->second.offer) SendWithdrawal(own->second.peer, *own->second.offer);
        // Comes after the withdrawal, which reads the peer and the offer from the entry that a
        // Failed signal would erase.
        transfers_.CancelOffer(id);
        return true;
    }
    auto it = incoming_.find(id);
    if (it != incoming_.end() && it->second.accepted) {
        transfers_.CancelDownload(id);
        return true;
    }
    return false;
}

// The outcome of the send is not looked at, so the offer is cancelled whether or not the message
// went out.
void FileOffers::SendWithdrawal(const Peer& peer, const FileOffer& offer) {
    const std::string readable = catalogue_.Format(
        "FileWithdrawn", {ToCp1251(ShortenedFileName(SafeFileName(offer.name), kReadableNameBytes))});
    session_.SendPrivate(peer.nick, peer.address, ToCp1251(WithdrawalMessageText(offer, FromCp1251(readable))));
}

// Returns a copy, so the handlers below can forget the entry and still name the peer in their
// signal.
std::optional<FileOffers::Peer> FileOffers::PeerOf(const QString& id) const {
    if (auto it = outgoing_.find(id); it != outgoing_.end()) return it->second.peer;
    if (auto it = incoming_.find(id); it != incoming_.end()) return it->second.peer;
    return std::nullopt;
}

std::optional<FileOffer> FileOffers::IncomingOffer(const QString& id) const {
    auto it = incoming_.find(id);
    if (it == incoming_.end()) return std::nullopt;
    return it->second.offer;
}

std::string FileOffers::ReadablePart(const std::string& cp1251Text) {
    const QString text = FromCp1251(cp1251Text);
    // Any other text goes back as it came, without a trip through QString and back to
    // Windows-1251.
    if (!ParseOfferMessage(text) && !ParseWithdrawalMessage(text)) return cp1251Text;
    return ToCp1251(OfferReadablePart(text));
}

void FileOffers::OnProgress(const QString& id, TransferDirection direction, std::uint64_t done, std::uint64_t total,
                            double bytesPerSecond) {
    const std::optional<Peer> peer = PeerOf(id);
    if (!peer) return;
    emit Progress(id, peer->nick, peer->address, direction, done, total, bytesPerSecond);
}

void FileOffers::OnFinished(const QString& id, TransferDirection direction, const QString& path) {
    const std::optional<Peer> peer = PeerOf(id);
    if (!peer) return;
    // Forgotten before the signal, so a slot that asks for this id finds it gone.
    Forget(id, direction);
    emit Finished(id, peer->nick, peer->address, direction, path);
}

void FileOffers::OnFailed(const QString& id, TransferDirection direction, TransferFailure why) {
    const std::optional<Peer> peer = PeerOf(id);
    if (!peer) return;
    // Erasing also tells whether the id was there, so the mark left by OnOfferReady is used up
    // here.
    if (notSent_.erase(id)) why = TransferFailure::NotSent;
    Forget(id, direction);
    emit Failed(id, peer->nick, peer->address, direction, why);
}

// An ended offer or transfer is forgotten here; its id stays taken in the
// transfers.
void FileOffers::Forget(const QString& id, TransferDirection direction) {
    if (direction == TransferDirection::Upload) outgoing_.erase(id);
    else incoming_.erase(id);
    // Keeps the order in step with incoming_; for an own offer's id there is nothing to remove.
    incomingOrder_.erase(std::remove(incomingOrder_.begin(), incomingOrder_.end(), id), incomingOrder_.end());
}

} // namespace kelvo
