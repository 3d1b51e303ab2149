#pragma once
// The work of FileTransfers on a thread of its own: hashing, the listener
// and its connections, the downloads and the disk. Sockets are non-blocking
// and watched by the thread's event loop, so one slow peer holds up nobody;
// an offer's hashing goes in slices for the same reason. The owner talks
// to it only through Post (its calls run on the thread, in order), and it
// reports through the callbacks, which it posts back to the owner's thread.
//
// Sender side: an Offer is hashed, then the listener opens (it is open only
// while an offer, or the short memory of a withdrawn one, lives). A
// connection is taken only from an address some offer went to, and only
// up to a few at once from one address; it must send its request line
// within the request time, and a transfer that moves nothing for the stall
// time is closed. A GET re-checks the file's size and modification time,
// then the bytes go out with sendfile. The sender reports an upload done only when every byte of the file went
// out to the receiver (from 0 on, over one connection or several).
// Receiver side: a few downloads pull at once, the rest wait in order. A
// Download checks the disk's free room, writes <name>.part (created new,
// never over another file) and hashes what it writes as it writes it,
// through one hash pipe all downloads share; the running hash is kept
// across reconnections, so a break costs no reading back. It reconnects
// after a break with a growing delay, a few times for the whole download,
// and gives the file a free final name only when every byte is there, the
// sender closed its side right after the last one and the SHA-256 matches;
// otherwise the .part goes. A receiving socket wakes the loop when a good
// part of a buffer is there, and the housekeeping tick takes whatever
// else came, so a slow sender moves on too.

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "files/FileOffer.h"
#include "files/FileTransfers.h"

class QObject;
namespace kelvo { class HashPipe; }
class QSocketNotifier;
class QThread;
class QTimer;

namespace kelvo {

class FileTransfersWorker {
public:
    struct Reports {
        std::function<void(const QString& id, const FileOffer& offer)> offerReady;
        std::function<void(const QString& id, TransferDirection, std::uint64_t done, std::uint64_t total, double bps)>
            progress;
        std::function<void(const QString& id)> queued;
        std::function<void(const QString& id, TransferDirection, const QString& path)> finished;
        std::function<void(const QString& id, TransferDirection, TransferFailure)> failed;
    };

    // `owner` is the object on whose thread the reports run.
    FileTransfersWorker(QObject* owner, std::uint16_t port, Reports reports);
    ~FileTransfersWorker();

    // Runs `work` on the worker's thread, after what was posted before.
    void Post(std::function<void()> work);

    // On the worker's thread (through Post):
    void SetLimits(const TransferLimits& limits) { limits_ = limits; }
    void StartOffer(const QString& id, const QString& path, const QString& peerAddress, const QString& token);
    void CancelOffer(const QString& id);
    void StartDownload(const FileOffer& offer, const QString& senderAddress, const QString& folder);
    void CancelDownload(const QString& id);
    void Decline(const FileOffer& offer, const QString& senderAddress);

private:
    struct Offer;
    struct Upload;
    struct Download;
    struct Notice;

    using Clock = std::chrono::steady_clock;
    static std::int64_t NowMs();

    // Reports, posted to the owner's thread.
    void ReportReady(const QString& id, const FileOffer& offer);
    void ReportProgress(const QString& id, TransferDirection direction, std::uint64_t done, std::uint64_t total,
                        double bps);
    void ReportQueued(const QString& id);
    void ReportFinished(const QString& id, TransferDirection direction, const QString& path);
    void ReportFailed(const QString& id, TransferDirection direction, TransferFailure why);

    // Sender.
    void HashSlice(const QString& id);
    bool OpenListener();
    void CloseListenerIfIdle();
    void AcceptConnections();
    void OnUploadReadable(Upload& upload);
    void OnUploadWritable(Upload& upload);
    void HandleRequest(Upload& upload, const std::string& line);
    void AnswerAndClose(Upload& upload, const std::string& answer);
    void CloseUpload(int fd);
    void EndOffer(const QString& id, const char* tombstone);

    // Receiver.
    void StartQueued();
    void Begin(Download& download);
    void Reconnect(const QString& id);
    bool RoomFor(const Download& download);
    void Connect(Download& download);
    void OnDownloadEvent(const QString& id, bool writable);
    void ReceiveData(Download& download);
    void BreakDownload(Download& download);
    void FailDownload(const QString& id, TransferFailure why, bool tellSender);
    void CompleteDownload(const QString& id);
    void SendNotice(const FileOffer& offer, const QString& address);
    void CloseNotice(int fd);

    void Housekeeping();
    void EnsureTicking();
    void Progress(const QString& id, TransferDirection direction, std::uint64_t done, std::uint64_t total,
                  std::int64_t& lastAt, std::uint64_t& lastDone, double& speed, bool final);

    QObject* owner_;
    Reports reports_;
    std::uint16_t port_;
    TransferLimits limits_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on the thread; the parent of its timers and notifiers
    QTimer* tick_ = nullptr;
    std::vector<char> buffer_;   // one read buffer for every download

    int listener_ = -1;
    QSocketNotifier* listenerNotifier_ = nullptr;
    std::map<QString, std::unique_ptr<Offer>> offers_;
    // Withdrawn offers answer with their reason for a while (so a receiver
    // mid-transfer hears "cancelled" rather than nothing): id -> (word, until).
    struct Tombstone {
        std::string word;
        QString token;
        QString address;
        std::int64_t until = 0;
    };
    std::map<QString, Tombstone> tombstones_;
    std::map<int, std::unique_ptr<Upload>> uploads_;     // by socket
    std::map<QString, std::unique_ptr<Download>> downloads_;
    std::deque<QString> queue_;                         // downloads waiting their turn, in order
    bool startingQueued_ = false;
    std::unique_ptr<HashPipe> hashPipe_;                // while a download runs
    std::set<QString> takenDownloads_;                  // every id ever pulled here: no replays
    std::map<int, std::unique_ptr<Notice>> notices_;     // by socket
};

} // namespace kelvo
