#include "chat/FileOffers.h"

#include <algorithm>

#include "chat/ChatSession.h"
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
    connect(&transfers_, &FileTransfers::Finished, this, &FileOffers::OnFinished);
    connect(&transfers_, &FileTransfers::Failed, this, &FileOffers::OnFailed);
}

FileOffers::~FileOffers() = default;

QString FileOffers::OfferFile(const std::string& nick, const std::string& address, const QString& path) {
    const QString id = transfers_.Offer(path, QString::fromStdString(address));
    outgoing_[id] = Peer{nick, address};
    return id;
}

void FileOffers::OnOfferReady(const QString& id, const FileOffer& offer) {
    auto it = outgoing_.find(id);
    if (it == outgoing_.end()) return;
    const Peer peer = it->second;
    // The text must fit a private message with both nicks in one datagram.
    const std::size_t fixed = HeaderSize + session_.OwnNick().size() + 1 + peer.nick.size() + 1 + 1;
    const std::size_t room = fixed < MaxSendSize ? MaxSendSize - fixed : 0;
    const std::string readable = catalogue_.Format(
        "FileOffered", {ToCp1251(ShortenedFileName(SafeFileName(offer.name), kReadableNameBytes)), ToCp1251(FileSizeText(offer.size))});
    const QString text = OfferMessageText(offer, FromCp1251(readable), std::min(room, kMaxOfferTextBytes));
    const SendOutcome sent = text.isEmpty() ? SendOutcome::TooLong : session_.SendPrivate(peer.nick, peer.address, ToCp1251(text));
    if (sent != SendOutcome::Sent) {
        // Nobody can pull what nobody was told of.
        notSent_.insert(id);
        transfers_.CancelOffer(id);
        return;
    }
    emit OfferSent(peer.nick, peer.address, offer);
}

std::optional<FileOffer> FileOffers::Recognise(const std::string& nick, const std::string& address,
                                               const std::string& cp1251Text) {
    std::optional<FileOffer> offer = ParseOfferMessage(FromCp1251(cp1251Text));
    if (!offer) return std::nullopt;
    auto known = incoming_.find(offer->id);
    if (known != incoming_.end()) {
        // The same message again (a resend): no second arrival. An id some
        // other sender already used is not an offer this side can take.
        if (known->second.peer.address != address || !(known->second.offer == *offer)) return std::nullopt;
        return offer;
    }
    if (outgoing_.count(offer->id)) return std::nullopt;
    // Bounded: the oldest offers not taken yet are forgotten first.
    while (incoming_.size() >= kMaxRemembered) {
        auto oldest = std::find_if(incomingOrder_.begin(), incomingOrder_.end(), [&](const QString& id) {
            auto it = incoming_.find(id);
            return it == incoming_.end() || !it->second.accepted;
        });
        if (oldest == incomingOrder_.end()) break;
        incoming_.erase(*oldest);
        incomingOrder_.erase(oldest);
    }
    if (incoming_.size() >= kMaxRemembered) return std::nullopt;
    incoming_[offer->id] = Incoming{Peer{nick, address}, *offer, false};
    incomingOrder_.push_back(offer->id);
    emit OfferArrived(nick, address, *offer);
    return offer;
}

bool FileOffers::Accept(const QString& id, const QString& folder) {
    auto it = incoming_.find(id);
    if (it == incoming_.end() || it->second.accepted) return false;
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

bool FileOffers::Cancel(const QString& id) {
    if (outgoing_.count(id)) {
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

std::optional<FileOffers::Peer> FileOffers::PeerOf(const QString& id) const {
    if (auto it = outgoing_.find(id); it != outgoing_.end()) return it->second;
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
    if (!ParseOfferMessage(text)) return cp1251Text;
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
    Forget(id, direction);
    emit Finished(id, peer->nick, peer->address, direction, path);
}

void FileOffers::OnFailed(const QString& id, TransferDirection direction, TransferFailure why) {
    const std::optional<Peer> peer = PeerOf(id);
    if (!peer) return;
    if (notSent_.erase(id)) why = TransferFailure::NotSent;
    Forget(id, direction);
    emit Failed(id, peer->nick, peer->address, direction, why);
}

// An ended offer or transfer is forgotten here; its id stays taken in the
// transfers.
void FileOffers::Forget(const QString& id, TransferDirection direction) {
    if (direction == TransferDirection::Upload) outgoing_.erase(id);
    else incoming_.erase(id);
    incomingOrder_.erase(std::remove(incomingOrder_.begin(), incomingOrder_.end(), id), incomingOrder_.end());
}

} // namespace kelvo
