/*
 * Turns calls made on the owner's thread into closures posted to the worker's thread, and the
 * worker's reports back into signals. Each call returns before its work is done, so the outcome of
 * an offer or a pull shows only as a later signal. Closures run in the order they were posted:
 * limits set before an offer hold for it, and a cancel posted after an offer finds it.
 */
#include "files/FileTransfers.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include "files/FileTransfersWorker.h"

namespace kelvo {

namespace {

// `count` random bytes from the system's source, as lower-case hex.
QString RandomHex(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// With no default case, a compiler that warns about unhandled enumerators points at a value added
// without its word; the last return covers values outside the list.
const char* TransferFailureWord(TransferFailure why) {
    switch (why) {
    case TransferFailure::Cancelled: return "cancelled";
    case TransferFailure::CancelledByPeer: return "cancelled-by-peer";
    case TransferFailure::Unreadable: return "unreadable";
    case TransferFailure::WriteFailed: return "write-failed";
    case TransferFailure::HashMismatch: return "hash-mismatch";
    case TransferFailure::PeerGone: return "peer-gone";
    case TransferFailure::Refused: return "refused";
    case TransferFailure::Expired: return "expired";
    case TransferFailure::Misbehaved: return "misbehaved";
    case TransferFailure::ListenFailed: return "listen-failed";
    case TransferFailure::NotSent: return "not-sent";
    case TransferFailure::NoSpace: return "no-space";
    }
    return "failed";
}

FileTransfers::FileTransfers(std::uint16_t port, QObject* parent) : QObject(parent) {
    FileTransfersWorker::Reports reports;
    // The worker queues these lambdas to this object, so the signals are emitted on its thread and
    // calls still pending when it is destroyed are dropped.
    reports.offerReady = [this](const QString& id, const FileOffer& offer) { emit OfferReady(id, offer); };
    reports.progress = [this](const QString& id, TransferDirection direction, std::uint64_t done, std::uint64_t total,
                              double bps) { emit Progress(id, direction, done, total, bps); };
    reports.queued = [this](const QString& id) { emit Queued(id); };
    reports.finished = [this](const QString& id, TransferDirection direction, const QString& path) {
        emit Finished(id, direction, path);
    };
    reports.failed = [this](const QString& id, TransferDirection direction, TransferFailure why) {
        emit Failed(id, direction, why);
    };
    worker_ = std::make_unique<FileTransfersWorker>(this, port, std::move(reports));
}

// Defaulted here because unique_ptr needs the worker's full type to delete it. It blocks until the
// worker has closed its sockets and files and removed unfinished .part files.
FileTransfers::~FileTransfers() = default;

void FileTransfers::SetLimits(const TransferLimits& limits) {
    // The raw pointer stays valid: the worker's destructor waits behind closures already posted.
    worker_->Post([w = worker_.get(), limits] { w->SetLimits(limits); });
}

QString FileTransfers::Offer(const QString& path, const QString& peerAddress) {
    // Made here so the id can be returned before the file is opened; 8 bytes give 16 hex digits,
    // the token's 16 give 32.
    const QString id = RandomHex(8);
    const QString token = RandomHex(16);
    worker_->Post([w = worker_.get(), id, path, peerAddress, token] { w->StartOffer(id, path, peerAddress, token); });
    return id;
}

void FileTransfers::CancelOffer(const QString& id) {
    worker_->Post([w = worker_.get(), id] { w->CancelOffer(id); });
}

void FileTransfers::Accept(const FileOffer& offer, const QString& senderAddress, const QString& folder) {
    // Asked here, not on the transfers' thread: the desktop's answer can take
    // a while, and every running transfer would wait for it.
    const QString into = folder.isEmpty() ? DownloadFolder() : folder;
    worker_->Post([w = worker_.get(), offer, senderAddress, into] { w->StartDownload(offer, senderAddress, into); });
}

void FileTransfers::CancelDownload(const QString& id) {
    // Also ends a download still queued; an unknown id gives no signal.
    worker_->Post([w = worker_.get(), id] { w->CancelDownload(id); });
}

void FileTransfers::Decline(const FileOffer& offer, const QString& senderAddress) {
    // Marks the id as taken, so a later Accept of it fails with Refused.
    worker_->Post([w = worker_.get(), offer, senderAddress] { w->Decline(offer, senderAddress); });
}

QString FileTransfers::DownloadFolder() {
    const QString home = QDir::homePath();
    QString folder;
    // The desktop's own answer, if it has one: the program alone, no shell,
    // and never a long wait.
    QProcess ask;
    ask.setProgram(QStringLiteral("xdg-user-dir"));
    ask.setArguments({QStringLiteral("DOWNLOAD")});
    ask.setStandardInputFile(QProcess::nullDevice());
    ask.start(QIODevice::ReadOnly);
    // Each wait has its own limit, so with the one after the kill the caller can be held for about
    // five seconds.
    if (ask.waitForStarted(2000) && ask.waitForFinished(2000) && ask.exitStatus() == QProcess::NormalExit &&
        ask.exitCode() == 0) {
        const QString answer = QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
        // It names the home folder itself when no download folder is set.
        if (QDir::isAbsolutePath(answer) && QDir::cleanPath(answer) != QDir::cleanPath(home)) folder = answer;
    }
    if (ask.state() != QProcess::NotRunning) {
        ask.kill();
        ask.waitForFinished(1000);
    }
    if (folder.isEmpty()) folder = QDir(home).filePath(QStringLiteral("Downloads"));
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

} // namespace kelvo
