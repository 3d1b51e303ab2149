#pragma once
// Files offered to and by peers, between the file transfers and the chat
// session: the glue the window and kelvo-peer share. No widgets.
//
// Sending:   OfferFile(nick, address, path) hashes the file (off this
//            thread); once the offer is ready its text goes to the peer as
//            a private message through the session, and OfferSent follows
//            (or Failed(Upload, NotSent) when the message cannot go).
// Receiving: every incoming private message is shown to Recognise first;
//            an offer is remembered (by id, with its sender) and
//            OfferArrived is emitted once per offer. The window then shows
//            its card instead of the message line; kelvo-peer its offer
//            line. Accept, Decline or Cancel take the offer's id.
// Both:      Progress, Finished and Failed come from the transfers with
//            the peer's nick and address attached.
//
// Nicks, addresses and message texts are the chat's Windows-1251 texts;
// paths and folders are QStrings as the system spells them. The offer's
// token is its secret: nothing here prints it, and no signal carries the
// message text.

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "files/FileOffer.h"
#include "files/FileTransfers.h"

namespace kelvo {

class ChatSession;
class MessageCatalogue;

class FileOffers : public QObject {
    Q_OBJECT
public:
    // The catalogue gives "FileOffered", the readable part of an offer's
    // message. The session, the transfers and the catalogue outlive this.
    FileOffers(ChatSession& session, FileTransfers& transfers, const MessageCatalogue& catalogue,
               QObject* parent = nullptr);
    ~FileOffers() override;

    // The most incoming offers remembered; the oldest not yet accepted is
    // forgotten first.
    static constexpr std::size_t kMaxRemembered = 256;

    // --- Sending -----------------------------------------------------------
    // Offers the file to the peer; the offer's id at once. OfferSent, or
    // Failed(Upload, ...) follows.
    QString OfferFile(const std::string& nick, const std::string& address, const QString& path);

    // --- Receiving ---------------------------------------------------------
    // The offer an incoming private message carries, or nothing for any
    // other text (and for an offer id already taken by another sender). A
    // repeat of a known offer (a resent message) returns it again without a
    // second OfferArrived: show the card on OfferArrived, and use the
    // result only to leave the raw message line out.
    std::optional<FileOffer> Recognise(const std::string& nick, const std::string& address,
                                       const std::string& cp1251Text);
    // Pulls a remembered offer into `folder` (the download folder when
    // empty). False for an unknown id or one already accepted or declined.
    bool Accept(const QString& id, const QString& folder = {});
    // Says no to a remembered offer; the sender hears of it when it can be
    // reached. False for an unknown id or one already accepted.
    bool Decline(const QString& id);
    // Ends an own offer or a download of this side. False when nothing with
    // that id runs here.
    bool Cancel(const QString& id);

    // The peer an offer or a transfer is with.
    struct Peer {
        std::string nick;
        std::string address;
    };
    std::optional<Peer> PeerOf(const QString& id) const;
    // A remembered incoming offer (until it is accepted, declined or
    // forgotten).
    std::optional<FileOffer> IncomingOffer(const QString& id) const;

    // The readable part of an offer's message in Windows-1251 (what a peer
    // without files shows, and what a history keeps): the text without its
    // tail; the whole text when it carries no offer.
    static std::string ReadablePart(const std::string& cp1251Text);

signals:
    // A new offer from a peer (once per offer id).
    void OfferArrived(const std::string& nick, const std::string& address, const kelvo::FileOffer& offer);
    // The own offer's message went to the peer; the file waits for the pull.
    void OfferSent(const std::string& nick, const std::string& address, const kelvo::FileOffer& offer);
    void Progress(const QString& id, const std::string& nick, const std::string& address,
                  kelvo::TransferDirection direction, std::uint64_t done, std::uint64_t total,
                  double bytesPerSecond);
    // A download has its final name (`path`), or an upload sent its last byte.
    void Finished(const QString& id, const std::string& nick, const std::string& address,
                  kelvo::TransferDirection direction, const QString& path);
    void Failed(const QString& id, const std::string& nick, const std::string& address,
                kelvo::TransferDirection direction, kelvo::TransferFailure why);

private:
    void OnOfferReady(const QString& id, const FileOffer& offer);
    void OnProgress(const QString& id, TransferDirection direction, std::uint64_t done, std::uint64_t total,
                    double bytesPerSecond);
    void OnFinished(const QString& id, TransferDirection direction, const QString& path);
    void OnFailed(const QString& id, TransferDirection direction, TransferFailure why);
    void Forget(const QString& id, TransferDirection direction);

    struct Incoming {
        Peer peer;
        FileOffer offer;
        bool accepted = false;
    };

    ChatSession& session_;
    FileTransfers& transfers_;
    const MessageCatalogue& catalogue_;
    std::map<QString, Peer> outgoing_;       // own offers by id, while they live
    std::map<QString, Incoming> incoming_;   // offers from peers by id
    std::deque<QString> incomingOrder_;      // oldest first, for the bound
    std::set<QString> notSent_;              // own offers withdrawn because the message failed
};

} // namespace kelvo
