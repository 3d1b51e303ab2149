#pragma once
// Files sent to and pulled from peers. One object per program (window or
// kelvo-peer), living on the window's thread; the hashing, the sockets and
// the disk work run on a worker thread of its own, so the chat never
// stalls. Everything it reports comes as Qt signals on the owner's thread.
//
// Sender:   Offer(path, peerAddress) hashes the file, opens the TCP listener
//           (only while offers are open) and emits OfferReady with the
//           FileOffer to send as a private message. The offer stays open
//           for 24 hours, until CancelOffer, or until the object goes.
// Receiver: Accept(offer, senderAddress, folder) pulls the file from the
//           address the offer came from (and from no other) into
//           folder/<safe name>.part, resumes after a broken connection from
//           where it stopped (a few times for each Accept, never more), and
//           gives the file its final name (never overwriting:
//           "name (1).ext") only when the SHA-256 matches. A few downloads
//           pull at once; the others wait their turn (Queued). A pull
//           starts only when the disk has room for the file and a margin
//           besides, and stops when that room goes.
//
// Transfer ids are the offer ids; the same id may run as an upload here and
// a download on the peer.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <QMetaType>

#include "files/FileOffer.h"

namespace kelvo {

enum class TransferDirection { Upload, Download };

// Why a transfer or an offer ended without a file. The window and
// kelvo-peer turn these into their own texts.
enum class TransferFailure {
    Cancelled,        // by this side
    CancelledByPeer,  // the other side cancelled or declined
    Unreadable,       // the file to send cannot be read (or changed size)
    WriteFailed,      // the disk is full or the folder cannot be written
    HashMismatch,     // every byte arrived but the SHA-256 differs; nothing kept
    PeerGone,         // no connection after the retries
    Refused,          // the sender refused the request (unknown or expired offer, wrong token)
    Expired,          // the offer's 24 hours ran out
    // Added after the first interface:
    Misbehaved,       // the other side broke the transfer's rules (more bytes than
                      // the size, a changed size, a malformed answer); nothing kept
    ListenFailed,     // the file port (chat.ini's FilePort) cannot be opened here
    NotSent,          // the offer's private message could not be sent (too long,
                      // no network); the offer is withdrawn
    NoSpace,          // the disk has no room for the file and the margin kept free;
                      // nothing was pulled, or what was pulled is gone
};

// The stable English word of a failure, for logs and kelvo-peer's lines
// ("cancelled", "cancelled-by-peer", "unreadable", "write-failed",
// "hash-mismatch", "peer-gone", "refused", "expired", "misbehaved",
// "listen-failed", "not-sent", "no-space").
const char* TransferFailureWord(TransferFailure why);

// The times and bounds of transfers; tests shorten them.
struct TransferLimits {
    int offerLifetimeMs = 24 * 60 * 60 * 1000; // an offer stays open this long
    int requestTimeoutMs = 10 * 1000;  // a connection must say what it wants by then
    int stallTimeoutMs = 30 * 1000;    // no byte moved for this long: the connection goes
    int connectTimeoutMs = 10 * 1000;
    int retries = 6;                   // reconnections of one download after breaks, in all
    int firstRetryDelayMs = 1000;      // doubled after every reconnection
    int connectionsPerAddress = 4;     // the listener closes more at once
    int connectionsInAll = 64;
    int progressIntervalMs = 250;      // at most this often per transfer
    int runningDownloads = 4;          // downloads that pull at once; the rest are queued
    // A download neither starts nor goes on while the disk would keep less
    // than this free once the rest of the file is written.
    std::uint64_t freeSpaceMarginBytes = 256ull * 1024 * 1024;
};

class FileTransfersWorker;

class FileTransfers : public QObject {
    Q_OBJECT
public:
    // `port` is the TCP port of the listener (chat.ini's file port).
    explicit FileTransfers(std::uint16_t port, QObject* parent = nullptr);
    ~FileTransfers() override;

    // Tests shorten the times; call before the first offer or download.
    void SetLimits(const TransferLimits& limits);

    // --- Sender ---------------------------------------------------------
    // Starts offering the file to the peer at that IPv4 address. Returns the
    // offer id at once; OfferReady or Failed(Upload) follows.
    QString Offer(const QString& path, const QString& peerAddress);
    void CancelOffer(const QString& id);

    // --- Receiver -------------------------------------------------------
    // Pulls an offer that came from `senderAddress` into `folder` (the
    // download folder when empty). Progress, Finished or Failed(Download)
    // follow.
    void Accept(const FileOffer& offer, const QString& senderAddress, const QString& folder = {});
    void CancelDownload(const QString& id);
    // Says no to an offer without pulling it: the sender hears of it
    // (its upload fails with CancelledByPeer) when it can be reached.
    void Decline(const FileOffer& offer, const QString& senderAddress);

    // The desktop's download folder: `xdg-user-dir DOWNLOAD`, else ~/Downloads.
    static QString DownloadFolder();

signals:
    // The file is hashed and the listener is open: send `offer` to the peer.
    void OfferReady(const QString& id, const kelvo::FileOffer& offer);
    // Bytes moved so far, of `total`; at most a few times a second per
    // transfer, and once at the end. `bytesPerSecond` is a recent average.
    void Progress(const QString& id, kelvo::TransferDirection direction, std::uint64_t done,
                  std::uint64_t total, double bytesPerSecond);
    // A download waits for one of the running ones to end; Progress comes
    // once it pulls.
    void Queued(const QString& id);
    // A download has its final name (`path`), or an upload's receiver has
    // every byte of the file (all of them went out to it).
    void Finished(const QString& id, kelvo::TransferDirection direction, const QString& path);
    void Failed(const QString& id, kelvo::TransferDirection direction, kelvo::TransferFailure why);

private:
    std::unique_ptr<FileTransfersWorker> worker_;
};

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::FileOffer)
Q_DECLARE_METATYPE(kelvo::TransferDirection)
Q_DECLARE_METATYPE(kelvo::TransferFailure)
