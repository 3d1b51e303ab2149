#pragma once
// Files offered to and by peers, between the file transfers and the chat
// session: the glue the window and kelvo-peer share. No widgets.
//
// Sending:   OfferFile(nick, address, path) hashes the file (off this
//            thread); once the offer is ready its text goes to the peer as
//            a private message through the session, and OfferSent follows
//            (or Failed(Upload, NotSent) when the message cannot go).
//            Cancelling an offer the peer was told of tells it again, with
//            a withdrawal message, so its card closes at once.
// Receiving: every incoming private message is shown to Recognise first;
//            an offer is remembered (by id, with its sender) and
//            OfferArrived is emitted once per offer. The window then shows
//            its card instead of the message line; kelvo-peer its offer
//            line. Accept, Decline or Cancel take the offer's id.
// Both:      Progress, Finished and Failed come from the transfers with
//            the peer's nick and address attached.
//
// Anyone on the LAN can send a message in another's name, so an offer is
// taken only from an address the peer table knew before the offer came
// (nothing is ever pulled from an address an offer itself brought in); the
// sender is named as the table knows that address, and an offer whose
// nick the table does not know there is named by its address. Offers are
// bounded per address, in all and in rate; what goes beyond is counted and
// told as one line per flood (OffersFolded).
//
// Nicks, addresses and message texts are the chat's Windows-1251 texts;
// paths and folders are QStrings as the system spells them. The offer's
// token is its secret: nothing here prints it, and no signal carries the
// message text.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/FileOffer.h"
#include "files/FileTransfers.h"

namespace kelvo {

class ChatSession;
class MessageCatalogue;

class FileOffers : public QObject {
    Q_OBJECT
public:
    // The catalogue gives "FileOffered" and "FileWithdrawn", the readable
    // parts of the messages, and the own descriptions of what arrived. The
    // session, the transfers and the catalogue outlive this.
    FileOffers(ChatSession& session, FileTransfers& transfers, const MessageCatalogue& catalogue,
               QObject* parent = nullptr);
    ~FileOffers() override;

    // The most incoming offers remembered; the oldest not yet accepted is
    // forgotten first (OfferForgotten).
    static constexpr std::size_t kMaxRemembered = 256;
    // The most open offers from one address; more are folded.
    static constexpr std::size_t kMaxPerAddress = 32;
    // Offers from one address: this many at once, then one more every
    // kOfferEveryMs; more are folded.
    static constexpr int kOfferBurst = 32;
    static constexpr std::int64_t kOfferEveryMs = 2000;
    // A flood is told once it paused this long, or after the longest time.
    static constexpr std::int64_t kFoldQuietMs = 2000;
    static constexpr std::int64_t kFoldLongestMs = 60 * 1000;

    // The monotonic time in milliseconds (a steady clock unless set).
    std::function<std::int64_t()> Now;

    // --- Sending -----------------------------------------------------------
    // Offers the file to the peer; the offer's id at once. OfferSent, or
    // Failed(Upload, ...) follows.
    QString OfferFile(const std::string& nick, const std::string& address, const QString& path);

    // --- Receiving ---------------------------------------------------------
    // What a private message meant to this program was.
    struct Recognised {
        FileOffer offer;          // a withdrawal: the offer it closed (its id at least)
        bool withdrawal = false;
        // What this program says of it in the catalogue's language, in
        // Windows-1251 ("offers you the file report.pdf, 2.3 MB" with the
        // name as it would be saved): what a history keeps, never the
        // sender's own words.
        std::string description;
    };
    // The offer or withdrawal an incoming private message carries, or
    // nothing for any other text (and for an offer id already taken by
    // another sender). A repeat of a known offer (a resent message) returns
    // it again without a second OfferArrived; an offer refused (an address
    // nobody was known at, a flood) is returned too but never arrives.
    // Show the card on OfferArrived, and use the result only to leave the
    // raw message line out.
    std::optional<Recognised> Recognise(const std::string& nick, const std::string& address,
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
    // Tells the folded offers now, whether or not their flood paused.
    void FlushFolded();

    // The peer an offer or a transfer is with.
    struct Peer {
        std::string nick;     // as the window names it: the table's nick, or the address
        std::string address;
        std::string claimed;  // the nick the offer's message carried
        std::string knownAs;  // the nicks the table knew at the address, ", " between
    };
    std::optional<Peer> PeerOf(const QString& id) const;
    // A remembered incoming offer (until it is accepted, declined or
    // forgotten).
    std::optional<FileOffer> IncomingOffer(const QString& id) const;

    // The readable part of an offer's message in Windows-1251 (what a peer
    // without files shows): the text without its tail; the whole text when
    // it carries no offer.
    static std::string ReadablePart(const std::string& cp1251Text);

signals:
    // A new offer from a peer (once per offer id).
    void OfferArrived(const std::string& nick, const std::string& address, const kelvo::FileOffer& offer);
    // The sender withdrew an offer not taken yet; it is forgotten.
    void OfferWithdrawn(const QString& id, const std::string& nick, const std::string& address);
    // An offer not taken yet was forgotten to make room for newer ones.
    void OfferForgotten(const QString& id);
    // `count` offers from the address were left out (a flood).
    void OffersFolded(const std::string& nick, const std::string& address, std::uint64_t count);
    // The own offer's message went to the peer; the file waits for the pull.
    void OfferSent(const std::string& nick, const std::string& address, const kelvo::FileOffer& offer);
    // An accepted download waits for others to finish before it connects;
    // Progress follows when its turn comes.
    void Queued(const QString& id, const std::string& nick, const std::string& address);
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

    Recognised Withdraw(const std::string& address, const OfferWithdrawal& withdrawal);
    void SendWithdrawal(const Peer& peer, const FileOffer& offer);
    std::string Describe(const FileOffer& offer, bool withdrawal) const;
    // The peer table as it was at the end of the last events.
    void TakeTable();
    bool TakeRate(const std::string& address);
    std::size_t OpenFrom(const std::string& address) const;
    void Fold(const std::string& nick, const std::string& address);
    void ReportFolded(bool all);

    struct Incoming {
        Peer peer;
        FileOffer offer;
        bool accepted = false;
    };
    struct Outgoing {
        Peer peer;
        std::optional<FileOffer> offer;  // once the peer was told of it
    };
    struct Bucket {
        double tokens = kOfferBurst;
        std::int64_t at = 0;
    };
    struct Folded {
        std::string nick;
        std::uint64_t count = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    ChatSession& session_;
    FileTransfers& transfers_;
    const MessageCatalogue& catalogue_;
    std::function<void()> previousAfterPeersChanged_;
    std::map<QString, Outgoing> outgoing_;   // own offers by id, while they live
    std::map<QString, Incoming> incoming_;   // offers from peers by id
    std::deque<QString> incomingOrder_;      // oldest first, for the bound
    std::set<QString> notSent_;              // own offers withdrawn because the message failed
    // The nicks the table knew at each address, without those an offer
    // brought in.
    std::map<std::string, std::vector<std::string>> known_;
    std::set<std::pair<std::string, std::string>> broughtByOffer_;  // (nick, address)
    std::map<std::string, Bucket> rates_;
    std::map<std::string, Folded> folded_;
    QTimer foldTimer_;
};

} // namespace kelvo
