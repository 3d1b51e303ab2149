#include "files/FileTransfersWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "files/HashPipe.h"
#include "files/SafeFileName.h"
#include "files/Sha256.h"
#include "files/TransferLines.h"

namespace kelvo {

namespace {

// One read of the socket or the file: big enough that a transfer costs few
// system calls, small enough that the resident memory hardly grows.
constexpr std::size_t kBufferBytes = 1024 * 1024;
// What one turn of the event loop moves for one connection before the
// others (and the owner's calls) get their turn.
constexpr std::uint64_t kBytesPerTurn = 16 * 1024 * 1024;
// What one slice of hashing reads before the loop turns.
constexpr std::uint64_t kHashBytesPerSlice = 16 * 1024 * 1024;
// How much a receiving socket holds before it wakes the loop (the end of
// the stream wakes it whatever it holds, and the housekeeping tick takes
// whatever less came meanwhile).
constexpr std::size_t kReceiveLowWater = 256 * 1024;
// How much a download writes between two looks at the disk's free room.
constexpr std::uint64_t kRoomCheckBytes = 16 * 1024 * 1024;
// The longest wait between two reconnections.
constexpr int kLongestRetryDelayMs = 60 * 1000;
// How long a withdrawn offer still answers with its reason.
constexpr std::int64_t kTombstoneMs = 2 * 60 * 1000;

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

QByteArray Path(const QString& path) { return QFile::encodeName(path); }

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Writes all of it; false on any failure (a full disk, a file size limit).
bool WriteAll(int fd, const char* bytes, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The bytes this user may still write on a file system.
std::uint64_t FreeBytes(const struct statvfs& fs) {
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

TransferFailure FailureOfAnswer(const std::string& word) {
    if (word == "cancelled") return TransferFailure::CancelledByPeer;
    if (word == "changed") return TransferFailure::Unreadable;
    if (word == "expired") return TransferFailure::Expired;
    return TransferFailure::Refused;
}

} // namespace

struct FileTransfersWorker::Offer {
    QString path;
    QString peer;
    FileOffer offer;
    struct stat file {};
    int hashing = -1; // the file while it is hashed
    std::uint64_t hashed = 0;
    Sha256 hash;
    bool ready = false;
    std::int64_t expires = 0;
    // Bytes 0 to here went out to the receiver (over one connection or
    // several): when it reaches the size, the receiver can have the file.
    std::uint64_t sentFromStart = 0;
};

struct FileTransfersWorker::Upload {
    enum class Stage { Request, Sending, Draining };
    int fd = -1;
    QString address;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    Stage stage = Stage::Request;
    std::string in;
    std::string out;
    QString offerId;
    int file = -1;
    std::uint64_t from = 0;   // the offset the receiver asked for
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool complete = false;
    std::int64_t deadline = 0;
    std::int64_t lastMoved = 0;
    std::int64_t progressAt = 0;
    std::uint64_t progressDone = 0;
    double speed = 0;
};

struct FileTransfersWorker::Download {
    enum class Stage { Queued, Connecting, Answer, Receiving, Waiting };
    FileOffer offer;
    QString address;
    QString folder;
    QString safeName;
    QString partPath;
    int file = -1;
    Sha256 hash;              // of the .part's bytes, in the order written
    std::uint64_t done = 0;
    std::uint64_t roomCheckedAt = 0; // `done` at the last look at the free room
    int attempts = 0;         // connections tried
    bool reached = false;     // one of them was taken by the sender's host
    int sock = -1;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    Stage stage = Stage::Queued;
    std::string request;
    std::string answer; // the answer line as far as it came
    int retriesLeft = 0;
    int delayMs = 0;
    std::int64_t deadline = 0;
    std::int64_t lastMoved = 0;
    std::int64_t progressAt = 0;
    std::uint64_t progressDone = 0;
    double speed = 0;
};

struct FileTransfersWorker::Notice {
    int fd = -1;
    std::string line;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    std::int64_t deadline = 0;
};

namespace {

void DropNotifier(QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

FileTransfersWorker::FileTransfersWorker(QObject* owner, std::uint16_t port, Reports reports)
    : owner_(owner), reports_(std::move(reports)), port_(port), thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("file transfers"));
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();
    Post([this] {
        // A peer that closes early makes a send fail with EPIPE, and a file
        // size limit makes a write fail with EFBIG: errors here, never
        // signals that end the program.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigaddset(&set, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        buffer_.resize(kBufferBytes);
        tick_ = new QTimer(context_);
        QObject::connect(tick_, &QTimer::timeout, context_, [this] { Housekeeping(); });
    });
}

FileTransfersWorker::~FileTransfersWorker() {
    // Everything open is closed on the thread, and nothing partial stays.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            for (auto& [fd, upload] : uploads_) {
                ::close(fd);
                if (upload->file >= 0) ::close(upload->file);
                DropNotifier(upload->reader);
                DropNotifier(upload->writer);
            }
            uploads_.clear();
            if (hashPipe_) hashPipe_->Settle();
            for (auto& [id, download] : downloads_) {
                if (download->sock >= 0) ::close(download->sock);
                if (download->file >= 0) ::close(download->file);
                if (!download->partPath.isEmpty()) ::unlink(Path(download->partPath).constData());
                DropNotifier(download->reader);
                DropNotifier(download->writer);
            }
            downloads_.clear();
            queue_.clear();
            hashPipe_.reset();
            for (auto& [fd, notice] : notices_) {
                ::close(fd);
                DropNotifier(notice->reader);
                DropNotifier(notice->writer);
            }
            notices_.clear();
            for (auto& [id, offer] : offers_)
                if (offer->hashing >= 0) ::close(offer->hashing);
            offers_.clear();
            if (listener_ >= 0) ::close(listener_);
            listener_ = -1;
            DropNotifier(listenerNotifier_);
            delete tick_;
            tick_ = nullptr;
            ReleaseThreadHashState();
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete context_;
}

void FileTransfersWorker::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

std::int64_t FileTransfersWorker::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// --- Reports -------------------------------------------------------------

void FileTransfersWorker::ReportReady(const QString& id, const FileOffer& offer) {
    QMetaObject::invokeMethod(owner_, [r = reports_.offerReady, id, offer] { r(id, offer); }, Qt::QueuedConnection);
}

void FileTransfersWorker::ReportProgress(const QString& id, TransferDirection direction, std::uint64_t done,
                                         std::uint64_t total, double bps) {
    QMetaObject::invokeMethod(
        owner_, [r = reports_.progress, id, direction, done, total, bps] { r(id, direction, done, total, bps); },
        Qt::QueuedConnection);
}

void FileTransfersWorker::ReportQueued(const QString& id) {
    QMetaObject::invokeMethod(owner_, [r = reports_.queued, id] { if (r) r(id); }, Qt::QueuedConnection);
}

void FileTransfersWorker::ReportFinished(const QString& id, TransferDirection direction, const QString& path) {
    QMetaObject::invokeMethod(owner_, [r = reports_.finished, id, direction, path] { r(id, direction, path); },
                              Qt::QueuedConnection);
}

void FileTransfersWorker::ReportFailed(const QString& id, TransferDirection direction, TransferFailure why) {
    QMetaObject::invokeMethod(owner_, [r = reports_.failed, id, direction, why] { r(id, direction, why); },
                              Qt::QueuedConnection);
}

void FileTransfersWorker::Progress(const QString& id, TransferDirection direction, std::uint64_t done,
                                   std::uint64_t total, std::int64_t& lastAt, std::uint64_t& lastDone, double& speed,
                                   bool final) {
    const std::int64_t now = NowMs();
    if (!final && now - lastAt < limits_.progressIntervalMs) return;
    if (now > lastAt && lastAt > 0) {
        const double recent = static_cast<double>(done - lastDone) * 1000.0 / static_cast<double>(now - lastAt);
        speed = speed > 0 ? (speed + recent) / 2 : recent;
    }
    lastAt = now;
    lastDone = done;
    ReportProgress(id, direction, done, total, speed);
}

void FileTransfersWorker::EnsureTicking() {
    if (!tick_ || tick_->isActive()) return;
    const int shortest = std::min({limits_.requestTimeoutMs, limits_.stallTimeoutMs, limits_.connectTimeoutMs});
    tick_->start(std::clamp(shortest / 4, 10, 250));
}

// --- Sender ----------------------------------------------------------------

void FileTransfersWorker::StartOffer(const QString& id, const QString& path, const QString& peerAddress,
                                     const QString& token) {
    auto offer = std::make_unique<Offer>();
    offer->path = path;
    offer->peer = peerAddress;
    offer->offer.id = id;
    offer->offer.token = token;
    offer->offer.name = QFileInfo(path).fileName();
    offer->hashing = ::open(Path(path).constData(), O_RDONLY | O_CLOEXEC);
    // Only a regular file with something in it is offered.
    if (offer->hashing < 0 || ::fstat(offer->hashing, &offer->file) != 0 || !S_ISREG(offer->file.st_mode) ||
        offer->file.st_size <= 0) {
        if (offer->hashing >= 0) ::close(offer->hashing);
        ReportFailed(id, TransferDirection::Upload, TransferFailure::Unreadable);
        return;
    }
    offer->offer.size = static_cast<std::uint64_t>(offer->file.st_size);
    offers_[id] = std::move(offer);
    HashSlice(id);
}

void FileTransfersWorker::HashSlice(const QString& id) {
    auto it = offers_.find(id);
    if (it == offers_.end() || it->second->ready) return; // cancelled meanwhile
    Offer& offer = *it->second;
    const std::uint64_t size = offer.offer.size;
    std::uint64_t sliceEnd = std::min(size, offer.hashed + kHashBytesPerSlice);
    while (offer.hashed < sliceEnd) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size - offer.hashed));
        const ssize_t n = ::pread(offer.hashing, buffer_.data(), want, static_cast<off_t>(offer.hashed));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        offer.hash.Add(buffer_.data(), static_cast<std::size_t>(n));
        offer.hashed += static_cast<std::uint64_t>(n);
    }
    if (offer.hashed < sliceEnd) { // a read error, or the file shrank
        ::close(offer.hashing);
        offers_.erase(it);
        ReportFailed(id, TransferDirection::Upload, TransferFailure::Unreadable);
        return;
    }
    if (offer.hashed < size) {
        QTimer::singleShot(0, context_, [this, id] { HashSlice(id); });
        return;
    }
    // The file must be the one hashed: same size and time as at the start.
    struct stat now {};
    const bool same = ::fstat(offer.hashing, &now) == 0 && SameFile(now, offer.file);
    ::close(offer.hashing);
    offer.hashing = -1;
    if (!same) {
        offers_.erase(it);
        ReportFailed(id, TransferDirection::Upload, TransferFailure::Unreadable);
        return;
    }
    if (!OpenListener()) {
        offers_.erase(it);
        ReportFailed(id, TransferDirection::Upload, TransferFailure::ListenFailed);
        return;
    }
    offer.offer.sha256 = offer.hash.HexResult();
    offer.offer.port = port_;
    offer.ready = true;
    offer.expires = NowMs() + limits_.offerLifetimeMs;
    EnsureTicking();
    ReportReady(id, offer.offer);
}

bool FileTransfersWorker::OpenListener() {
    if (listener_ >= 0) return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    // Port 0 (tests): the port the system chose goes into the offers.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    listener_ = fd;
    listenerNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, context_);
    QObject::connect(listenerNotifier_, &QSocketNotifier::activated, context_, [this] { AcceptConnections(); });
    return true;
}

void FileTransfersWorker::CloseListenerIfIdle() {
    if (listener_ < 0 || !uploads_.empty() || !tombstones_.empty()) return;
    for (const auto& [id, offer] : offers_)
        if (offer->ready) return;
    ::close(listener_);
    listener_ = -1;
    DropNotifier(listenerNotifier_);
}

void FileTransfersWorker::AcceptConnections() {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return; // EAGAIN, or a connection that went before it was taken
        const QString address = QString::fromStdString(AddressText(from));
        // Only the addresses offers went to, a few connections each.
        bool known = false;
        for (const auto& [id, offer] : offers_) known = known || (offer->ready && offer->peer == address);
        for (const auto& [id, tomb] : tombstones_) known = known || tomb.address == address;
        int fromThere = 0;
        for (const auto& [other, upload] : uploads_) fromThere += upload->address == address;
        if (!known || fromThere >= limits_.connectionsPerAddress ||
            uploads_.size() >= static_cast<std::size_t>(limits_.connectionsInAll)) {
            ::close(fd);
            continue;
        }
        auto upload = std::make_unique<Upload>();
        upload->fd = fd;
        upload->address = address;
        upload->deadline = NowMs() + limits_.requestTimeoutMs;
        upload->reader = new QSocketNotifier(fd, QSocketNotifier::Read, context_);
        upload->writer = new QSocketNotifier(fd, QSocketNotifier::Write, context_);
        upload->writer->setEnabled(false);
        QObject::connect(upload->reader, &QSocketNotifier::activated, context_, [this, fd] {
            auto it = uploads_.find(fd);
            if (it != uploads_.end()) OnUploadReadable(*it->second);
        });
        QObject::connect(upload->writer, &QSocketNotifier::activated, context_, [this, fd] {
            auto it = uploads_.find(fd);
            if (it != uploads_.end()) OnUploadWritable(*it->second);
        });
        uploads_[fd] = std::move(upload);
        EnsureTicking();
    }
}

void FileTransfersWorker::OnUploadReadable(Upload& upload) {
    char bytes[512];
    const int fd = upload.fd;
    if (upload.stage == Upload::Stage::Request) {
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            CloseUpload(fd);
            return;
        }
        upload.in.append(bytes, static_cast<std::size_t>(n));
        const std::size_t end = upload.in.find('\n');
        if (end == std::string::npos) {
            if (upload.in.size() >= kMaxLineBytes) CloseUpload(fd);
            return;
        }
        if (end + 1 > kMaxLineBytes) {
            CloseUpload(fd);
            return;
        }
        HandleRequest(upload, upload.in.substr(0, end));
        return;
    }
    // While sending and after: the receiver has nothing more to say; its
    // end of the stream is what counts.
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) return;
    // Done only when every byte of the file went out to it at some time:
    // a pull from the end alone has taken nothing.
    auto offer = offers_.find(upload.offerId);
    if (n == 0 && upload.stage == Upload::Stage::Draining && upload.complete && offer != offers_.end() &&
        offer->second->sentFromStart == offer->second->offer.size) {
        const QString id = upload.offerId;
        ReportFinished(id, TransferDirection::Upload, offer->second->path);
        EndOffer(id, nullptr);
        return;
    }
    // Gone before the end: the offer stays for the receiver's next try.
    CloseUpload(fd);
}

void FileTransfersWorker::AnswerAndClose(Upload& upload, const std::string& answer) {
    upload.out = answer;
    upload.stage = Upload::Stage::Draining;
    upload.complete = false;
    upload.deadline = NowMs() + limits_.requestTimeoutMs;
    upload.writer->setEnabled(true);
}

void FileTransfersWorker::HandleRequest(Upload& upload, const std::string& line) {
    const std::optional<TransferRequest> request = ParseRequestLine(line);
    if (!request) {
        CloseUpload(upload.fd);
        return;
    }
    const bool get = request->kind == TransferRequest::Kind::Get;
    auto it = offers_.find(request->id);
    if (it == offers_.end() || !it->second->ready) {
        // A withdrawn offer names its reason to the one it went to.
        auto tomb = tombstones_.find(request->id);
        const bool matches = tomb != tombstones_.end() && SameSecret(request->token, tomb->second.token) &&
                             tomb->second.address == upload.address;
        if (!get) CloseUpload(upload.fd);
        else AnswerAndClose(upload, AnswerLine({false, 0, 0, matches ? tomb->second.word : "refused"}));
        return;
    }
    Offer& offer = *it->second;
    if (!SameSecret(request->token, offer.offer.token) || offer.peer != upload.address) {
        if (!get) CloseUpload(upload.fd);
        else AnswerAndClose(upload, AnswerLine({false, 0, 0, "refused"}));
        return;
    }
    const QString id = offer.offer.id;
    if (!get) {
        const int fd = upload.fd;
        EndOffer(id, "cancelled");
        CloseUpload(fd);
        ReportFailed(id, TransferDirection::Upload, TransferFailure::CancelledByPeer);
        return;
    }
    if (request->offset > offer.offer.size) {
        AnswerAndClose(upload, AnswerLine({false, 0, 0, "refused"}));
        return;
    }
    // The file must still be the one offered.
    const int file = ::open(Path(offer.path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat now {};
    if (file < 0 || ::fstat(file, &now) != 0 || !SameFile(now, offer.file)) {
        if (file >= 0) ::close(file);
        // The answer goes out on this connection (not yet the offer's);
        // the offer ends.
        AnswerAndClose(upload, AnswerLine({false, 0, 0, "changed"}));
        EndOffer(id, "changed");
        ReportFailed(id, TransferDirection::Upload, TransferFailure::Unreadable);
        return;
    }
    // A new pull of the same offer replaces an older connection (a resume
    // after a break the sender has not noticed yet).
    std::vector<int> older;
    for (const auto& [fd, other] : uploads_)
        if (fd != upload.fd && other->offerId == id) older.push_back(fd);
    for (int fd : older) CloseUpload(fd);
    upload.offerId = id;
    upload.file = file;
    upload.from = request->offset;
    upload.offset = request->offset;
    upload.size = offer.offer.size;
    upload.out = AnswerLine({true, offer.offer.size, request->offset, {}});
    upload.stage = Upload::Stage::Sending;
    upload.lastMoved = NowMs();
    upload.progressAt = upload.lastMoved;
    upload.progressDone = upload.offset;
    upload.writer->setEnabled(true);
}

void FileTransfersWorker::OnUploadWritable(Upload& upload) {
    const int fd = upload.fd;
    while (!upload.out.empty()) {
        const ssize_t n = ::send(fd, upload.out.data(), upload.out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            CloseUpload(fd);
            return;
        }
        upload.out.erase(0, static_cast<std::size_t>(n));
    }
    if (upload.stage == Upload::Stage::Draining) {
        // The answer is out: the receiver closes, or the time does.
        ::shutdown(fd, SHUT_WR);
        upload.writer->setEnabled(false);
        return;
    }
    if (upload.stage != Upload::Stage::Sending) return;
    std::uint64_t moved = 0;
    while (upload.offset < upload.size && moved < kBytesPerTurn) {
        off_t at = static_cast<off_t>(upload.offset);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(upload.size - upload.offset, 4 * kBufferBytes));
        const ssize_t n = ::sendfile(fd, upload.file, &at, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0) { // the receiver went; it may come back
            CloseUpload(fd);
            return;
        }
        if (n == 0) { // the file is shorter than offered
            const QString id = upload.offerId;
            EndOffer(id, "changed");
            ReportFailed(id, TransferDirection::Upload, TransferFailure::Unreadable);
            return;
        }
        upload.offset += static_cast<std::uint64_t>(n);
        moved += static_cast<std::uint64_t>(n);
    }
    const bool last = upload.offset == upload.size;
    if (moved > 0) {
        upload.lastMoved = NowMs();
        auto offer = offers_.find(upload.offerId);
        if (offer != offers_.end() && upload.from <= offer->second->sentFromStart)
            offer->second->sentFromStart = std::max(offer->second->sentFromStart, upload.offset);
        Progress(upload.offerId, TransferDirection::Upload, upload.offset, upload.size, upload.progressAt,
                 upload.progressDone, upload.speed, last);
    }
    if (last) {
        // Every byte is out: the stream ends here, and the receiver's close
        // says it has them.
        ::shutdown(fd, SHUT_WR);
        upload.writer->setEnabled(false);
        upload.stage = Upload::Stage::Draining;
        upload.complete = true;
        upload.deadline = NowMs() + limits_.stallTimeoutMs;
    }
}

void FileTransfersWorker::CloseUpload(int fd) {
    auto it = uploads_.find(fd);
    if (it == uploads_.end()) return;
    Upload& upload = *it->second;
    ::close(fd);
    if (upload.file >= 0) ::close(upload.file);
    DropNotifier(upload.reader);
    DropNotifier(upload.writer);
    uploads_.erase(it);
    CloseListenerIfIdle();
}

void FileTransfersWorker::EndOffer(const QString& id, const char* tombstone) {
    auto it = offers_.find(id);
    if (it == offers_.end()) return;
    std::vector<int> connections;
    for (const auto& [fd, upload] : uploads_)
        if (upload->offerId == id) connections.push_back(fd);
    if (tombstone) tombstones_[id] = {tombstone, it->second->offer.token, it->second->peer, NowMs() + kTombstoneMs};
    if (it->second->hashing >= 0) ::close(it->second->hashing);
    offers_.erase(it);
    for (int fd : connections) CloseUpload(fd);
    CloseListenerIfIdle();
}

void FileTransfersWorker::CancelOffer(const QString& id) {
    auto it = offers_.find(id);
    if (it == offers_.end()) return;
    EndOffer(id, "cancelled");
    ReportFailed(id, TransferDirection::Upload, TransferFailure::Cancelled);
}

// --- Receiver --------------------------------------------------------------

void FileTransfersWorker::StartDownload(const FileOffer& offer, const QString& senderAddress, const QString& folder) {
    const QString id = offer.id;
    // An offer is pulled once: a replayed offer gets nothing.
    if (takenDownloads_.count(id) || offer.size == 0) {
        ReportFailed(id, TransferDirection::Download, TransferFailure::Refused);
        return;
    }
    takenDownloads_.insert(id);
    auto download = std::make_unique<Download>();
    download->offer = offer;
    download->address = senderAddress;
    download->folder = folder;
    download->safeName = SafeFileName(offer.name);
    downloads_[id] = std::move(download);
    queue_.push_back(id);
    StartQueued();
    auto it = downloads_.find(id);
    if (it != downloads_.end() && it->second->stage == Download::Stage::Queued) ReportQueued(id);
}

// Starts waiting downloads while fewer than the limit run. A download that
// ends calls it again, also from inside a Begin that failed: the outer
// call goes on with the queue.
void FileTransfersWorker::StartQueued() {
    if (startingQueued_) return;
    startingQueued_ = true;
    for (;;) {
        std::size_t running = 0;
        for (const auto& [id, d] : downloads_) running += d->stage != Download::Stage::Queued;
        if (queue_.empty() || running >= static_cast<std::size_t>(std::max(1, limits_.runningDownloads))) break;
        const QString id = queue_.front();
        queue_.pop_front();
        auto it = downloads_.find(id);
        if (it != downloads_.end() && it->second->stage == Download::Stage::Queued) Begin(*it->second);
    }
    startingQueued_ = false;
    // The hash pipe's thread and buffers live only while a download runs.
    if (hashPipe_ && std::none_of(downloads_.begin(), downloads_.end(), [](const auto& entry) {
            return entry.second->stage != Download::Stage::Queued;
        }))
        hashPipe_.reset();
}

// Whether the disk keeps the margin free once the rest of the file is
// written (the folder's file system before the .part is there).
bool FileTransfersWorker::RoomFor(const Download& d) {
    struct statvfs fs {};
    const int looked = d.file >= 0 ? ::fstatvfs(d.file, &fs) : ::statvfs(Path(d.folder).constData(), &fs);
    if (looked != 0) return true; // unknown: the writes will tell
    const std::uint64_t rest = d.offer.size - std::min(d.done, d.offer.size);
    const std::uint64_t free = FreeBytes(fs);
    return free >= rest && free - rest >= limits_.freeSpaceMarginBytes;
}

void FileTransfersWorker::Begin(Download& d) {
    const QString id = d.offer.id;
    d.stage = Download::Stage::Connecting;
    if (!RoomFor(d)) {
        FailDownload(id, TransferFailure::NoSpace, true);
        return;
    }
    // The .part is created new, never over a file that is there.
    for (int n = 0; n < 10000 && d.file < 0; ++n) {
        const QString path = QDir(d.folder).filePath(NumberedFileName(d.safeName, n) + QStringLiteral(".part"));
        d.file = ::open(Path(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (d.file >= 0) d.partPath = path;
        else if (errno != EEXIST) break;
    }
    if (d.file < 0) {
        FailDownload(id, TransferFailure::WriteFailed, true);
        return;
    }
    if (!hashPipe_) hashPipe_ = std::make_unique<HashPipe>();
    d.retriesLeft = limits_.retries;
    d.delayMs = limits_.firstRetryDelayMs;
    EnsureTicking();
    Connect(d);
}

// After a break: the .part holds what was received (the running hash
// covers exactly that), so the pull goes on from its end.
void FileTransfersWorker::Reconnect(const QString& id) {
    auto it = downloads_.find(id);
    if (it == downloads_.end() || it->second->stage != Download::Stage::Waiting) return;
    Download& d = *it->second;
    struct stat part {};
    // Shortened behind our back: what the hash covers is no longer there.
    if (::fstat(d.file, &part) != 0 || static_cast<std::uint64_t>(part.st_size) < d.done ||
        ::ftruncate(d.file, static_cast<off_t>(d.done)) != 0) {
        FailDownload(id, TransferFailure::WriteFailed, true);
        return;
    }
    if (!RoomFor(d)) {
        FailDownload(id, TransferFailure::NoSpace, true);
        return;
    }
    d.roomCheckedAt = d.done;
    Connect(d);
}

void FileTransfersWorker::Connect(Download& d) {
    const QString id = d.offer.id;
    ++d.attempts;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(d.offer.port);
    if (::inet_pton(AF_INET, d.address.toLatin1().constData(), &address.sin_addr) != 1) {
        FailDownload(id, TransferFailure::PeerGone, false);
        return;
    }
    d.sock = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.sock < 0) {
        BreakDownload(d);
        return;
    }
    if (::connect(d.sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        BreakDownload(d);
        return;
    }
    d.stage = Download::Stage::Connecting;
    d.deadline = NowMs() + limits_.connectTimeoutMs;
    d.request = RequestLine({TransferRequest::Kind::Get, id, d.offer.token, d.done});
    d.answer.clear();
    d.reader = new QSocketNotifier(d.sock, QSocketNotifier::Read, context_);
    d.writer = new QSocketNotifier(d.sock, QSocketNotifier::Write, context_);
    d.reader->setEnabled(false);
    QObject::connect(d.reader, &QSocketNotifier::activated, context_, [this, id] { OnDownloadEvent(id, false); });
    QObject::connect(d.writer, &QSocketNotifier::activated, context_, [this, id] { OnDownloadEvent(id, true); });
}

void FileTransfersWorker::OnDownloadEvent(const QString& id, bool writable) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& d = *it->second;
    if (d.stage == Download::Stage::Connecting && writable) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(d.sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            BreakDownload(d);
            return;
        }
        d.reached = true;
        while (!d.request.empty()) {
            const ssize_t n = ::send(d.sock, d.request.data(), d.request.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) {
                BreakDownload(d);
                return;
            }
            d.request.erase(0, static_cast<std::size_t>(n));
        }
        d.writer->setEnabled(false);
        d.reader->setEnabled(true);
        d.stage = Download::Stage::Answer;
        d.deadline = NowMs() + limits_.requestTimeoutMs;
        return;
    }
    if (d.stage == Download::Stage::Answer) {
        // The answer line, and not a byte of the file after it.
        char line[kMaxLineBytes];
        const ssize_t n = ::recv(d.sock, line, sizeof line, MSG_PEEK);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            BreakDownload(d);
            return;
        }
        const std::string seen(line, static_cast<std::size_t>(n));
        const std::size_t end = seen.find('\n');
        if (end == std::string::npos) {
            // Part of the line: taken, so the socket is quiet until more comes.
            d.answer += seen;
            ::recv(d.sock, line, seen.size(), 0);
            if (d.answer.size() >= kMaxLineBytes) FailDownload(id, TransferFailure::Misbehaved, false);
            return;
        }
        ::recv(d.sock, line, end + 1, 0);
        d.answer += seen.substr(0, end);
        if (d.answer.size() >= kMaxLineBytes) {
            FailDownload(id, TransferFailure::Misbehaved, false);
            return;
        }
        const std::optional<TransferAnswer> answer = ParseAnswerLine(d.answer);
        d.answer.clear();
        if (!answer) {
            FailDownload(id, TransferFailure::Misbehaved, false);
            return;
        }
        if (!answer->ok) {
            if (answer->error == "busy") BreakDownload(d);
            else FailDownload(id, FailureOfAnswer(answer->error), false);
            return;
        }
        // A size other than the offer's, or bytes from elsewhere: not this file.
        if (answer->size != d.offer.size || answer->offset != d.done) {
            FailDownload(id, TransferFailure::Misbehaved, true);
            return;
        }
        d.stage = Download::Stage::Receiving;
        // Woken only once a good part of a buffer is there (or the stream
        // ends): fewer turns of the loop for the same bytes. Less than that
        // is taken by the housekeeping tick.
        const int lowWater = static_cast<int>(kReceiveLowWater);
        ::setsockopt(d.sock, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
        d.lastMoved = NowMs();
        if (d.progressAt == 0) {
            d.progressAt = d.lastMoved;
            d.progressDone = d.done;
        }
    }
    if (d.stage == Download::Stage::Receiving) ReceiveData(d);
}

void FileTransfersWorker::ReceiveData(Download& d) {
    const QString id = d.offer.id;
    const std::uint64_t size = d.offer.size;
    std::uint64_t moved = 0;
    enum class End { None, Closed, Broken } end = End::None;
    while (moved < kBytesPerTurn && end == End::None) {
        // A buffer is filled with what the socket has, written in one go,
        // then hashed beside the next receive.
        const auto [number, buffer] = hashPipe_->Free();
        std::size_t filled = 0;
        bool drained = false;
        while (filled < buffer->size()) {
            const ssize_t n = ::recv(d.sock, buffer->data() + filled, buffer->size() - filled, 0);
            if (n > 0) {
                filled += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) drained = true;
            else end = n == 0 ? End::Closed : End::Broken;
            break;
        }
        // Never a byte past the size: a sender that streams on is refused.
        if (d.done + filled > size) {
            hashPipe_->Hash(number, 0, nullptr);
            FailDownload(id, TransferFailure::Misbehaved, true);
            return;
        }
        if (filled > 0 && !WriteAll(d.file, buffer->data(), filled, d.done)) {
            hashPipe_->Hash(number, 0, nullptr);
            FailDownload(id, TransferFailure::WriteFailed, true);
            return;
        }
        hashPipe_->Hash(number, filled, &d.hash);
        d.done += filled;
        moved += filled;
        if (drained) break;
    }
    if (moved > 0) {
        // The stall time counts from the last byte that came.
        d.lastMoved = NowMs();
        if (d.done - d.roomCheckedAt >= kRoomCheckBytes && d.done < size) {
            d.roomCheckedAt = d.done;
            if (!RoomFor(d)) {
                FailDownload(id, TransferFailure::NoSpace, true);
                return;
            }
        }
        Progress(id, TransferDirection::Download, d.done, size, d.progressAt, d.progressDone, d.speed, d.done == size);
    }
    // The sender closed its side: at the last byte that is the end.
    if (end == End::Closed && d.done == size) CompleteDownload(id);
    else if (end != End::None) BreakDownload(d);
}

// A broken connection is tried again after a growing delay, a few times
// for the whole download however far each try got: a sender that moves a
// byte a connection cannot keep it going for ever.
void FileTransfersWorker::BreakDownload(Download& d) {
    const QString id = d.offer.id;
    if (d.sock >= 0) ::close(d.sock);
    d.sock = -1;
    DropNotifier(d.reader);
    DropNotifier(d.writer);
    if (d.retriesLeft <= 0) {
        FailDownload(id, TransferFailure::PeerGone, false);
        return;
    }
    --d.retriesLeft;
    d.stage = Download::Stage::Waiting;
    const int delay = d.delayMs;
    d.delayMs = std::min(d.delayMs * 2, kLongestRetryDelayMs);
    QTimer::singleShot(delay, context_, [this, id] { Reconnect(id); });
}

// Ends a download and removes its .part. The sender is told (so its offer
// closes) unless every try to reach its host failed: then nobody listens
// there, and a forged address gets no more connections than the tries.
void FileTransfersWorker::FailDownload(const QString& id, TransferFailure why, bool tellSender) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& d = *it->second;
    if (d.sock >= 0) ::close(d.sock);
    if (d.file >= 0) ::close(d.file);
    if (!d.partPath.isEmpty()) ::unlink(Path(d.partPath).constData());
    DropNotifier(d.reader);
    DropNotifier(d.writer);
    if (tellSender && (d.reached || d.attempts == 0)) SendNotice(d.offer, d.address);
    // Its hash may still be in the pipe.
    if (hashPipe_) hashPipe_->Settle();
    queue_.erase(std::remove(queue_.begin(), queue_.end(), id), queue_.end());
    downloads_.erase(it);
    ReportFailed(id, TransferDirection::Download, why);
    StartQueued();
}

void FileTransfersWorker::CompleteDownload(const QString& id) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& d = *it->second;
    ::close(d.sock);
    d.sock = -1;
    DropNotifier(d.reader);
    DropNotifier(d.writer);
    hashPipe_->Settle();
    if (d.hash.HexResult() != d.offer.sha256) {
        FailDownload(id, TransferFailure::HashMismatch, false);
        return;
    }
    ::close(d.file);
    d.file = -1;
    // The final name is one that is free, taken without ever replacing a
    // file that appeared meanwhile.
    QString finalPath;
    for (int tries = 0; tries < 100 && finalPath.isEmpty(); ++tries) {
        const QString candidate = FreeFilePath(d.folder, d.safeName);
        if (candidate.isEmpty()) break;
        if (::renameat2(AT_FDCWD, Path(d.partPath).constData(), AT_FDCWD, Path(candidate).constData(),
                        RENAME_NOREPLACE) == 0) {
            finalPath = candidate;
        } else if (errno == EINVAL) {
            // A file system without the flag: a link is just as careful.
            if (::link(Path(d.partPath).constData(), Path(candidate).constData()) == 0) {
                ::unlink(Path(d.partPath).constData());
                finalPath = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (finalPath.isEmpty()) {
        FailDownload(id, TransferFailure::WriteFailed, false);
        return;
    }
    downloads_.erase(it);
    ReportFinished(id, TransferDirection::Download, finalPath);
    StartQueued();
}

void FileTransfersWorker::CancelDownload(const QString& id) { FailDownload(id, TransferFailure::Cancelled, true); }

void FileTransfersWorker::Decline(const FileOffer& offer, const QString& senderAddress) {
    if (takenDownloads_.count(offer.id)) return;
    takenDownloads_.insert(offer.id);
    SendNotice(offer, senderAddress);
}

void FileTransfersWorker::SendNotice(const FileOffer& offer, const QString& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(offer.port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr) != 1) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return;
    }
    auto notice = std::make_unique<Notice>();
    notice->fd = fd;
    notice->line = RequestLine({TransferRequest::Kind::Cancel, offer.id, offer.token, 0});
    notice->deadline = NowMs() + limits_.connectTimeoutMs;
    notice->writer = new QSocketNotifier(fd, QSocketNotifier::Write, context_);
    notice->reader = new QSocketNotifier(fd, QSocketNotifier::Read, context_);
    notice->reader->setEnabled(false);
    QObject::connect(notice->writer, &QSocketNotifier::activated, context_, [this, fd] {
        auto it = notices_.find(fd);
        if (it == notices_.end()) return;
        Notice& n = *it->second;
        const ssize_t sent = ::send(fd, n.line.data(), n.line.size(), MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(n.line.size())) {
            CloseNotice(fd);
            return;
        }
        // Said; the sender closes when it has read it.
        n.writer->setEnabled(false);
        n.reader->setEnabled(true);
    });
    QObject::connect(notice->reader, &QSocketNotifier::activated, context_, [this, fd] {
        char bytes[64];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) CloseNotice(fd);
    });
    notices_[fd] = std::move(notice);
    EnsureTicking();
}

void FileTransfersWorker::CloseNotice(int fd) {
    auto it = notices_.find(fd);
    if (it == notices_.end()) return;
    ::close(fd);
    DropNotifier(it->second->reader);
    DropNotifier(it->second->writer);
    notices_.erase(it);
}

// --- Time ------------------------------------------------------------------

void FileTransfersWorker::Housekeeping() {
    const std::int64_t now = NowMs();
    std::vector<int> closing;
    for (const auto& [fd, upload] : uploads_) {
        const bool late = (upload->stage == Upload::Stage::Request || upload->stage == Upload::Stage::Draining)
                              ? now > upload->deadline
                              : now - upload->lastMoved > limits_.stallTimeoutMs;
        if (late) closing.push_back(fd);
    }
    for (int fd : closing) CloseUpload(fd);

    std::vector<QString> expired;
    for (const auto& [id, offer] : offers_) {
        if (!offer->ready || now < offer->expires) continue;
        bool busy = false;
        for (const auto& [fd, upload] : uploads_) busy = busy || upload->offerId == id;
        if (!busy) expired.push_back(id);
    }
    for (const QString& id : expired) {
        EndOffer(id, "expired");
        ReportFailed(id, TransferDirection::Upload, TransferFailure::Expired);
    }
    for (auto it = tombstones_.begin(); it != tombstones_.end();)
        it = now > it->second.until ? tombstones_.erase(it) : std::next(it);

    // What came to a receiving socket below its wake-up mark is taken now,
    // so a slow sender's bytes are kept and its stall time counts from the
    // last of them.
    std::vector<QString> receiving;
    for (const auto& [id, d] : downloads_)
        if (d->stage == Download::Stage::Receiving) receiving.push_back(id);
    for (const QString& id : receiving) {
        auto it = downloads_.find(id);
        if (it != downloads_.end() && it->second->stage == Download::Stage::Receiving) ReceiveData(*it->second);
    }

    std::vector<QString> stalled;
    for (const auto& [id, d] : downloads_) {
        const bool late = ((d->stage == Download::Stage::Connecting || d->stage == Download::Stage::Answer) &&
                           now > d->deadline) ||
                          (d->stage == Download::Stage::Receiving && now - d->lastMoved > limits_.stallTimeoutMs);
        if (late) stalled.push_back(id);
    }
    for (const QString& id : stalled) {
        auto it = downloads_.find(id);
        if (it != downloads_.end()) BreakDownload(*it->second);
    }

    std::vector<int> quiet;
    for (const auto& [fd, notice] : notices_)
        if (now > notice->deadline) quiet.push_back(fd);
    for (int fd : quiet) CloseNotice(fd);

    CloseListenerIfIdle();
    if (offers_.empty() && tombstones_.empty() && uploads_.empty() && downloads_.empty() && notices_.empty())
        tick_->stop();
}

} // namespace kelvo
