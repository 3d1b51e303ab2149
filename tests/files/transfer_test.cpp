// Files pulled between two FileTransfers of this process over real TCP
// sockets, inside a network namespace of the test's own (192.0.2.1 on a
// veth, and the loopback). A proxy between them cuts or corrupts the
// stream; a hostile sender streams on past the size; a scripted sender
// dribbles, stalls or breaks every connection after a byte.

#include "files/FileTransfers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "files/TransferLines.h"
#include "platform/private_network.h"
#include "platform/qt_app.h"
#include "platform/temp_folder.h"

namespace kelvo {

void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

using testing::RunEventsUntil;

// Both FileTransfers of a test sit behind this one address, so a pull from the receiver reaches
// the sender as coming from 192.0.2.1.
const QString kHere = QStringLiteral("192.0.2.1");
// The real sender listens here. Proxies and scripted senders take the ports from 1 to 6 above it,
// so they never compete with it for a port.
constexpr std::uint16_t kSenderPort = 18178;

// A fixed seed makes a failing run repeatable. Content without a pattern lets a lost, doubled or
// shifted block show up in a comparison, which a constant fill would hide.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// SO_REUSEADDR lets a later test bind a port whose earlier connections are still in TIME_WAIT.
// Returns -1 when binding or listening fails; otherwise the caller owns the descriptor and closes
// it.
int ListenOn(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Blocks until the connection is made or refused. The -1 for a refusal is also used as an answer,
// by the probe that checks whether a listener has gone.
int ConnectTo(const char* address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for a connection on `listener` for at most limitMs; -1 on time-out.
int AcceptWithin(int listener, int limitMs) {
    pollfd p{listener, POLLIN, 0};
    // Zero is a time-out and a negative value an error; callers treat both as no connection yet.
    if (::poll(&p, 1, limitMs) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Passes connections on to the sender, one at a time. Of the first
// connection's answer stream it passes only `cutAfter` bytes of the file
// (then closes both sides), or flips the file's byte `flipAt`.
class Proxy {
public:
    // The thread starts in the body and not in the initialiser list, because mutex_ and requests_
    // are declared after thread_ and would not exist yet when Run begins.
    Proxy(std::uint16_t port, std::uint16_t target) : target_(target), listener_(ListenOn(port)) {
        thread_ = std::thread([this] { Run(); });
    }
    // Run notices stop_ within one 100 ms poll. The listener is closed only after the join, so the
    // thread cannot poll a descriptor that is closed or already reused.
    ~Proxy() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    // Counted in bytes of the file, without the answer line; -1 never matches. Both this and
    // flipAt are read by the proxy's thread without a lock, so they must be set before the
    // receiver connects.
    long cutAfter = -1;
    long flipAt = -1;
    // Returns a copy made under the lock, since the proxy's thread may still be adding requests.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Run() {
        // n counts accepted connections only. A time-out takes one off before the loop adds it
        // again, so n is still 0 when the first client arrives and that one gets the cut or the
        // flip.
        for (int n = 0; !stop_; ++n) {
            const int client = AcceptWithin(listener_, 100);
            if (client < 0) {
                --n;
                continue;
            }
            // Each client gets a fresh connection to the sender. If the sender cannot be reached,
            // the client is simply closed.
            const int server = ConnectTo("192.0.2.1", target_);
            if (server >= 0) Pass(client, server, n == 0);
            ::close(client);
            if (server >= 0) ::close(server);
        }
    }
    // Relays both directions until either side closes, the cut is reached or the proxy stops. It
    // never closes the sockets itself: Run does that after every return.
    void Pass(int client, int server, bool first) {
        long fileBytes = -1; // -1 until the answer line has passed
        std::string request, answer;
        char buffer[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            // The time-out brings the loop back to the check of stop_, so an idle connection does
            // not hold up the destructor.
            if (::poll(p, 2, 100) <= 0) continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                request.append(buffer, static_cast<std::size_t>(n));
                if (request.find('\n') != std::string::npos) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request.substr(0, request.find('\n')));
                }
                ::send(server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                std::size_t start = 0;
                if (fileBytes < 0) {
                    answer.append(buffer, static_cast<std::size_t>(n));
                    const std::size_t end = answer.find('\n');
                    // The answer line is not complete yet, so there is no file byte to count and
                    // the piece passes on unchanged.
                    if (end == std::string::npos) {
                        ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                        continue;
                    }
                    // Finds where the file begins in this buffer. If "OK 4194304 0" and its
                    // newline, 13 bytes, arrive in a first read of 1000, then 987 bytes follow the
                    // newline and start is 1000 - 987 = 13. Counting from the back also works when
                    // the line came in several pieces.
                    start = static_cast<std::size_t>(n) - (answer.size() - end - 1);
                    fileBytes = 0;
                }
                for (std::size_t i = start; i < static_cast<std::size_t>(n); ++i, ++fileBytes) {
                    // Changes a single bit and keeps the length, so sizes and offsets still agree
                    // and only the hash can reveal it.
                    if (first && fileBytes == flipAt) buffer[i] ^= 0x01;
                    // At this point i is the position of the first byte to hold back. Sending i
                    // bytes lets the answer line and exactly cutAfter bytes of the file through.
                    if (first && fileBytes == cutAfter) {
                        ::send(client, buffer, i, MSG_NOSIGNAL);
                        return;
                    }
                }
                ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
        }
    }

    std::uint16_t target_;
    int listener_;
    // Written by the destructor's thread and read by the proxy's.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A sender of the test's own on `port`, one connection at a time: it reads
// the request line and hands a GET's offset to `serve`, which answers as it
// likes and returns whether to hold the connection open (else it closes).
// A CANCEL is counted and closed.
class ScriptedSender {
public:
    using Serve = std::function<bool(int fd, std::uint64_t offset, int index)>;
    ScriptedSender(std::uint16_t port, Serve serve) : serve_(std::move(serve)), listener_(ListenOn(port)) {
        thread_ = std::thread([this] { Run(); });
    }
    // The join comes first because Run adds to held_ and uses the listener until it ends.
    ~ScriptedSender() {
        stop = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }
    // Counts GETs only; a CANCEL goes to the other counter and never reaches serve_.
    int Connections() const { return connections_; }
    int Cancels() const { return cancels_; }
    // Public so that a serve function with a long loop can watch it. Run calls serve_ on its own
    // thread, and the destructor waits for that call to return.
    std::atomic<bool> stop{false};

private:
    void Run() {
        while (!stop) {
            const int fd = AcceptWithin(listener_, 50);
            if (fd < 0) continue;
            std::string line;
            char c;
            while (line.size() < 200 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
            if (line.find(" CANCEL ") != std::string::npos) {
                ++cancels_;
                ::close(fd);
                continue;
            }
            // The offset is the last field of a GET line, so everything after the last blank is
            // the number. On a line without a blank, npos + 1 wraps to 0 and the whole line is
            // read, which gives 0 for an empty one.
            const std::uint64_t offset = std::strtoull(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 10);
            // The function receives the count before the increment, so the first connection has
            // index 0. One kept open stays in held_ until the destructor closes it.
            if (serve_(fd, offset, connections_++)) held_.push_back(fd);
            else ::close(fd);
        }
    }
    Serve serve_;
    int listener_;
    std::atomic<int> connections_{0};
    std::atomic<int> cancels_{0};
    std::vector<int> held_;
    std::thread thread_;
};

// An offer of the scripted sender's: `bytes` (the hash is theirs), or just
// a size when the bytes never all come.
FileOffer ScriptedOffer(int number, std::uint16_t port, std::uint64_t size, const std::string& bytes = {}) {
    FileOffer offer;
    // Pads the number to the 16 hex digits an id needs: 100 becomes 0000000000000064. Different
    // numbers therefore give different ids.
    offer.id = QStringLiteral("%1").arg(number, 16, 16, QLatin1Char('0'));
    offer.name = QStringLiteral("scripted%1.bin").arg(number);
    offer.size = size;
    offer.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    offer.token = QStringLiteral("00112233445566778899aabbccddeeff");
    offer.port = port;
    return offer;
}

// On a blocking socket send takes everything or fails, so a single call is enough. MSG_NOSIGNAL
// turns a closed peer into a false result where SIGPIPE would end the test process.
bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Writes the success answer by hand, independently of AnswerLine, so that scripted senders speak
// the format as the tests understand it.
std::string OkLine(std::uint64_t size, std::uint64_t offset) {
    return "OK " + std::to_string(size) + " " + std::to_string(offset) + "\n";
}

// What this process read from files so far (read and pread, not sockets).
std::uint64_t BytesReadFromFiles() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file consists of pairs such as "rchar: 1234", which the stream splits at the blank. If
    // it cannot be read, the result is 0.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// Linux lists one entry per thread in this folder. The count covers the whole process, helper
// threads of the test included, so only differences mean something.
std::size_t ThreadCount() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

// What the signals said about one transfer so far. The reason has a meaning only once failed is
// set; before that it is just the enumeration's zero value.
struct Outcome {
    bool finished = false;
    bool failed = false;
    QString path;
    TransferFailure why{};
    int progress = 0;
    std::uint64_t lastDone = 0;
};

// Gives each test a sender and a receiver with short limits, two folders and a record of every
// signal by transfer id. Tests make an offer, let the receiver accept it and run the event loop
// until the record shows an end.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A network namespace belongs to a thread and is inherited by the threads it starts, so it
        // is entered before the FileTransfers objects exist. Where that is not permitted, the test
        // is skipped and its body does not run.
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
        // Short times keep the failure tests within seconds. A test that needs other values
        // changes this copy and calls SetLimits again on the object concerned.
        limits.requestTimeoutMs = 2000;
        limits.stallTimeoutMs = 2000;
        limits.connectTimeoutMs = 2000;
        limits.retries = 2;
        limits.firstRetryDelayMs = 50;
        limits.progressIntervalMs = 0;
        sender = std::make_unique<FileTransfers>(kSenderPort);
        receiver = std::make_unique<FileTransfers>(0);
        sender->SetLimits(limits);
        receiver->SetLimits(limits);
        Watch(*sender, uploads);
        Watch(*receiver, downloads);
        QObject::connect(sender.get(), &FileTransfers::OfferReady,
                         [this](const QString& id, const FileOffer& offer) { ready[id] = offer; });
    }

    // The maps gain an entry at the first signal for an id. Uploads and downloads need separate
    // maps because both sides of a transfer use the same id.
    void Watch(FileTransfers& transfers, std::map<QString, Outcome>& outcomes) {
        QObject::connect(&transfers, &FileTransfers::Progress,
                         [&outcomes](const QString& id, TransferDirection, std::uint64_t done, std::uint64_t, double) {
                             ++outcomes[id].progress;
                             outcomes[id].lastDone = done;
                         });
        QObject::connect(&transfers, &FileTransfers::Finished,
                         [&outcomes](const QString& id, TransferDirection, const QString& path) {
                             outcomes[id].finished = true;
                             outcomes[id].path = path;
                         });
        QObject::connect(&transfers, &FileTransfers::Failed,
                         [&outcomes](const QString& id, TransferDirection, TransferFailure why) {
                             outcomes[id].failed = true;
                             outcomes[id].why = why;
                         });
    }

    // Offers a file of `bytes` to `to`; the offer once it is ready.
    FileOffer Offered(const std::string& name, const std::string& bytes, const QString& to = kHere) {
        // The file is written before it is offered, and the offer's hash and size arrive later
        // through OfferReady, which needs the event loop to run. The address says from where the
        // offer may be pulled.
        source.Write(name, bytes);
        const QString id = sender->Offer(QString::fromStdString(source.File(name)), to);
        EXPECT_TRUE(RunEventsUntil([&] { return ready.count(id) > 0; }, 5000));
        // If the offer never got ready, the expectation above has already failed and this returns
        // an empty one.
        return ready[id];
    }

    bool Ended(const std::map<QString, Outcome>& outcomes, const QString& id, int limitMs = 10000) {
        return RunEventsUntil([&] {
            // Uses find, since indexing would create an entry for a transfer that has not reported
            // anything. The result is true for success and failure alike, so callers check which
            // it was; false means the time ran out.
            auto it = outcomes.find(id);
            return it != outcomes.end() && (it->second.finished || it->second.failed);
        }, limitMs);
    }

    std::vector<std::string> Received() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(target.Path()))
            names.push_back(entry.path().filename().string());
        // Directory order is arbitrary, so the names are sorted to allow comparison with a fixed
        // list. Unfinished .part files are listed too, which makes an empty result proof that
        // nothing was left behind.
        std::sort(names.begin(), names.end());
        return names;
    }
    QString Folder() const { return QString::fromStdString(target.Path()); }

    TransferLimits limits;
    // Declared before the two FileTransfers, so the folders are destroyed after the objects that
    // work in them.
    TempFolder source, target;
    std::unique_ptr<FileTransfers> sender, receiver;
    std::map<QString, FileOffer> ready;
    std::map<QString, Outcome> uploads, downloads;
};

TEST_F(Transfers, a_file_arrives_whole_under_a_free_name_with_progress_on_both_sides) {
    // The odd 17 bytes make the last block a partial one.
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17, 1);
    const FileOffer offer = Offered("data.bin", bytes);
    EXPECT_EQ(offer.size, bytes.size());
    EXPECT_EQ(offer.sha256, QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                                         QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(offer.port, kSenderPort);
    // Takes the offered name in advance, so the download has to move on to "data (1).bin" and
    // leave this file alone.
    target.Write("data.bin", "an older file of that name");

    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    ASSERT_TRUE(downloads[offer.id].finished) << TransferFailureWord(downloads[offer.id].why);
    EXPECT_EQ(downloads[offer.id].path, Folder() + QStringLiteral("/data (1).bin"));
    EXPECT_EQ(target.Read("data (1).bin"), bytes);
    EXPECT_EQ(target.Read("data.bin"), "an older file of that name");
    EXPECT_EQ(Received(), (std::vector<std::string>{"data (1).bin", "data.bin"}));
    // Nothing received may run.
    EXPECT_FALSE(QFileInfo(downloads[offer.id].path).isExecutable());
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_TRUE(uploads[offer.id].finished);
    EXPECT_GT(downloads[offer.id].progress, 0);
    EXPECT_EQ(downloads[offer.id].lastDone, bytes.size());
    EXPECT_EQ(uploads[offer.id].lastDone, bytes.size());

    // The offer is gone after its transfer, and with it the listener; a
    // replayed offer is refused.
    EXPECT_TRUE(RunEventsUntil([&] {
        // A refused connection shows that the listener is closed. The probe is repeated because
        // the closing happens while events are being handled.
        const int probe = ConnectTo("192.0.2.1", kSenderPort);
        if (probe >= 0) ::close(probe);
        return probe < 0;
    }));
    receiver->Accept(offer, kHere, Folder());
    // The record for this id already says finished, so Ended would return at once. The loop runs
    // for a fixed 300 ms instead, and the folder must still hold just the older file and the first
    // download.
    RunEventsUntil([&] { return false; }, 300);
    EXPECT_EQ(Received().size(), 2u);
}

TEST_F(Transfers, a_cut_connection_resumes_from_where_it_stopped) {
    const std::string bytes = RandomBytes(4 * 1024 * 1024, 2);
    const FileOffer offer = Offered("cut.bin", bytes);
    Proxy proxy(kSenderPort + 1, kSenderPort);
    // Set before Accept, while no connection exists. The cut falls inside the 4194304 bytes of the
    // file.
    proxy.cutAfter = 1500000;
    // Only the port is changed. Id and token stay valid, and the proxy's connection comes from the
    // same address, so the sender treats it as the receiver's own.
    FileOffer viaProxy = offer;
    viaProxy.port = kSenderPort + 1;

    receiver->Accept(viaProxy, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    ASSERT_TRUE(downloads[offer.id].finished) << TransferFailureWord(downloads[offer.id].why);
    EXPECT_EQ(target.Read("cut.bin"), bytes);
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_GE(requests.size(), 2u);
    // The first pull starts from the beginning.
    EXPECT_EQ(requests.front().substr(requests.front().rfind(' ')), " 0");
    // The second pull asks for the rest only.
    const std::uint64_t offset = std::stoull(requests[1].substr(requests[1].rfind(' ') + 1));
    EXPECT_GT(offset, 0u);
    // No more than 1500000 bytes got through the proxy, so a larger offset would leave a gap in
    // the file.
    EXPECT_LE(offset, 1500000u);
}

TEST_F(Transfers, a_corrupted_byte_fails_the_hash_and_leaves_no_file) {
    const std::string bytes = RandomBytes(2 * 1024 * 1024, 3);
    const FileOffer offer = Offered("flip.bin", bytes);
    Proxy proxy(kSenderPort + 1, kSenderPort);
    proxy.flipAt = 1234567;
    FileOffer viaProxy = offer;
    viaProxy.port = kSenderPort + 1;

    receiver->Accept(viaProxy, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_TRUE(downloads[offer.id].failed);
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::HashMismatch);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, a_wrong_token_or_another_address_is_refused_and_nothing_is_written) {
    const FileOffer offer = Offered("secret.txt", "for your eyes only");
    FileOffer guessed = offer;
    // Swaps one hex digit for another, so the token stays well formed and is refused for its
    // value, not for its shape.
    guessed.token[5] = guessed.token[5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    receiver->Accept(guessed, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::Refused);
    EXPECT_TRUE(Received().empty());
    // The offer itself stands.
    EXPECT_FALSE(uploads[offer.id].failed);

    // An offer made to another address: a pull from here is not taken.
    const FileOffer elsewhere = Offered("other.txt", "not for this address", QStringLiteral("192.0.2.7"));
    receiver->Accept(elsewhere, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, elsewhere.id));
    EXPECT_TRUE(downloads[elsewhere.id].failed);
    // Either outcome will do: what counts is that the pull fails, nothing is written and the offer
    // survives it.
    EXPECT_TRUE(downloads[elsewhere.id].why == TransferFailure::PeerGone ||
                downloads[elsewhere.id].why == TransferFailure::Refused)
        << TransferFailureWord(downloads[elsewhere.id].why);
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(uploads[elsewhere.id].failed);
}

TEST_F(Transfers, two_transfers_run_at_once) {
    // Different seeds and sizes, so blocks that end up in the wrong one of the two files are
    // noticed.
    const std::string first = RandomBytes(6 * 1024 * 1024, 4), second = RandomBytes(5 * 1024 * 1024 + 3, 5);
    const FileOffer a = Offered("first.bin", first);
    const FileOffer b = Offered("second.bin", second);
    receiver->Accept(a, kHere, Folder());
    receiver->Accept(b, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, a.id));
    ASSERT_TRUE(Ended(downloads, b.id));
    EXPECT_TRUE(downloads[a.id].finished);
    EXPECT_TRUE(downloads[b.id].finished);
    EXPECT_EQ(target.Read("first.bin"), first);
    EXPECT_EQ(target.Read("second.bin"), second);
}

TEST_F(Transfers, a_sender_that_streams_past_the_size_is_refused) {
    const std::string bytes = RandomBytes(100000, 6);
    FileOffer offer;
    offer.id = QStringLiteral("0123456789abcdef");
    offer.name = QStringLiteral("endless.bin");
    offer.size = bytes.size();
    // The hash fits the first 100000 bytes, so a receiver that merely stopped reading there would
    // be satisfied. The surplus is the only thing wrong.
    offer.sha256 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    offer.token = QStringLiteral("00112233445566778899aabbccddeeff");
    offer.port = kSenderPort + 2;
    const int listener = ListenOn(offer.port);
    ASSERT_GE(listener, 0);
    std::atomic<std::uint64_t> streamed{0};
    // The right bytes, then more, for as long as anyone reads.
    std::thread hostile([&] {
        const int fd = AcceptWithin(listener, 5000);
        if (fd < 0) return;
        char request[256];
        ::recv(fd, request, sizeof request, 0);
        std::string answer = "OK " + std::to_string(bytes.size()) + " 0\n" + bytes;
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Sent over and over up to a total of 1 GiB, so the thread ends even if the receiver kept
        // on reading.
        const std::string more(65536, 'x');
        while (streamed < (1u << 30) && ::send(fd, more.data(), more.size(), MSG_NOSIGNAL) > 0) streamed += more.size();
        ::close(fd);
    });
    receiver->Accept(offer, kHere, Folder());
    // The result is stored and the thread joined before anything is asserted. A failed ASSERT
    // returns from the test, and destroying a thread that is still joinable would end the process.
    const bool ended = Ended(downloads, offer.id);
    hostile.join();
    ::close(listener);
    ASSERT_TRUE(ended);
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::Misbehaved);
    EXPECT_TRUE(Received().empty());
}

// A sender that goes silent mid-transfer (the machine vanished): the
// download gives up after its retries and leaves nothing.
TEST_F(Transfers, a_sender_that_goes_silent_ends_as_gone_and_leaves_nothing) {
    limits.stallTimeoutMs = 300;
    limits.requestTimeoutMs = 300;
    // One retry means at most two connections, which matches the two answers the thread has ready.
    limits.retries = 1;
    receiver->SetLimits(limits);
    FileOffer offer;
    offer.id = QStringLiteral("fedcba9876543210");
    offer.name = QStringLiteral("half.bin");
    offer.size = 1000000;
    offer.sha256 = QString(64, QLatin1Char('0'));
    offer.token = QStringLiteral("00112233445566778899aabbccddeeff");
    offer.port = kSenderPort + 3;
    const int listener = ListenOn(offer.port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> done{false};
    // Half the bytes, then nothing; a second connection gets half an
    // answer line and nothing more.
    std::thread silent([&] {
        std::vector<int> held;
        for (const std::string& answer : {"OK 1000000 0\n" + std::string(500000, 'h'), std::string("OK 10")}) {
            const int fd = AcceptWithin(listener, 5000);
            if (fd < 0) break;
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Kept open on purpose: closing would tell the receiver that the stream has ended,
            // while this test needs silence.
            held.push_back(fd);
        }
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int fd : held) ::close(fd);
    });
    receiver->Accept(offer, kHere, Folder());
    const bool ended = Ended(downloads, offer.id);
    // Releases the thread from its waiting loop; without it the join would never return.
    done = true;
    silent.join();
    ::close(listener);
    ASSERT_TRUE(ended);
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::PeerGone);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, a_full_disk_fails_the_download_removes_the_part_and_tells_the_sender) {
    // The source file is written before the limit is lowered, because the limit applies to the
    // whole process and would stop this 3 MiB file as well.
    const FileOffer offer = Offered("big.bin", RandomBytes(3 * 1024 * 1024, 7));
    // A file size limit stands in for a full disk: writes past it fail.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    receiver->Accept(offer, kHere, Folder());
    // Kept in a variable so that the limit is restored before an assertion can leave the test.
    const bool ended = Ended(downloads, offer.id);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(ended);
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::WriteFailed);
    EXPECT_TRUE(Received().empty());
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_EQ(uploads[offer.id].why, TransferFailure::CancelledByPeer);
}

TEST_F(Transfers, declining_and_cancelling_reach_the_other_side) {
    const FileOffer declined = Offered("no.txt", "no thanks");
    receiver->Decline(declined, kHere);
    ASSERT_TRUE(Ended(uploads, declined.id));
    EXPECT_EQ(uploads[declined.id].why, TransferFailure::CancelledByPeer);

    // A withdrawn offer tells a late pull why.
    const FileOffer withdrawn = Offered("later.txt", "changed my mind");
    // The sender has to remember a withdrawn offer for a while: the late pull below must still get
    // a connection and the reason.
    sender->CancelOffer(withdrawn.id);
    ASSERT_TRUE(Ended(uploads, withdrawn.id));
    EXPECT_EQ(uploads[withdrawn.id].why, TransferFailure::Cancelled);
    receiver->Accept(withdrawn, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, withdrawn.id));
    // The same event has two names: Cancelled on the side that acted, CancelledByPeer on the side
    // that hears of it.
    EXPECT_EQ(downloads[withdrawn.id].why, TransferFailure::CancelledByPeer);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, a_file_that_changed_after_the_offer_is_not_sent) {
    const FileOffer offer = Offered("draft.txt", "version one");
    // The new text has 19 bytes against 11, so the change is visible in the size even if both
    // writes carry the same time stamp.
    source.Write("draft.txt", "version two, longer");
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::Unreadable);
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_EQ(uploads[offer.id].why, TransferFailure::Unreadable);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, an_offer_expires_and_a_late_pull_hears_so) {
    // The short lifetime is set before the offer is made, and the offer runs out without any pull.
    limits.offerLifetimeMs = 200;
    sender->SetLimits(limits);
    const FileOffer offer = Offered("old.txt", "yesterday's news");
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_EQ(uploads[offer.id].why, TransferFailure::Expired);
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::Expired);
}

// Many connections from one address: a few are taken, the rest closed at
// once, and those taken that never ask go after the request time.
TEST_F(Transfers, the_listener_limits_connections_per_address_and_drops_idle_ones) {
    limits.requestTimeoutMs = 300;
    sender->SetLimits(limits);
    Offered("bait.txt", "something");
    std::vector<int> sockets;
    // Connecting succeeds even for those that are closed at once, as the kernel completes the
    // handshake before the listener decides. The count of 12 has to stay above
    // limits.connectionsPerAddress for the test to show anything.
    for (int i = 0; i < 12; ++i) {
        const int fd = ConnectTo("192.0.2.1", kSenderPort);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
    }
    // Peeks at each socket without waiting or consuming data. A would-block error means the
    // connection is open but quiet, and that counts as open.
    auto open = [&] {
        int count = 0;
        for (int fd : sockets) {
            char c;
            // Closed by the listener: the end of the stream (or a reset).
            const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) continue;
            ++count;
        }
        return count;
    };
    EXPECT_TRUE(RunEventsUntil([&] { return open() == limits.connectionsPerAddress; }, 3000)) << open();
    // None of the sockets ever sends a request, so those that were let in must go too once the 300
    // ms have passed.
    EXPECT_TRUE(RunEventsUntil([&] { return open() == 0; }, 3000)) << open();
    for (int fd : sockets) ::close(fd);
}

// A sender that gives a good start, then one byte a connection: the
// reconnections read nothing of the .part back (its hash is kept), and
// they stop after the download's tries, bytes or no bytes.
TEST_F(Transfers, reconnects_after_small_progress_read_nothing_back_and_stop_after_the_tries) {
    limits.retries = 3;
    limits.firstRetryDelayMs = 10;
    receiver->SetLimits(limits);
    // The offer is 100 bytes longer than this start. With one more byte per retry the file can
    // never be completed.
    constexpr std::uint64_t kStart = 8 * 1024 * 1024;
    const FileOffer offer = ScriptedOffer(1, kSenderPort + 4, kStart + 100);
    std::atomic<std::uint64_t> readBefore{0};
    // This local hides the fixture's sender. By the second connection the receiver has dealt with
    // the first 8 MiB, so the reading taken there leaves out the work of the first pull.
    ScriptedSender sender(offer.port, [&](int fd, std::uint64_t offset, int index) {
        if (index == 1) readBefore = BytesReadFromFiles();
        SendAll(fd, OkLine(offer.size, offset) + (index == 0 ? RandomBytes(kStart, 8) : "y"));
        return false;
    });
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::PeerGone);
    // The first try and three retries make four, although each retry brought a new byte: progress
    // does not reset the count.
    EXPECT_EQ(sender.Connections(), 1 + limits.retries);
    // Hashing the .part file again would read at least 8 MiB, far above this bound.
    EXPECT_LT(BytesReadFromFiles() - readBefore, 1024u * 1024u);
    EXPECT_TRUE(Received().empty());
}

// Far below the wake-up mark, but never silent for the stall time: the
// file arrives over its first connection.
TEST_F(Transfers, a_slow_sender_finishes) {
    limits.stallTimeoutMs = 400;
    receiver->SetLimits(limits);
    const std::string bytes = RandomBytes(40 * 1024, 9);
    const FileOffer offer = ScriptedOffer(2, kSenderPort + 5, bytes.size(), bytes);
    ScriptedSender sender(offer.port, [&](int fd, std::uint64_t offset, int) {
        SendAll(fd, OkLine(bytes.size(), offset));
        // Forty pieces with 25 ms between them take about a second, longer than the 400 ms stall
        // time, while each single pause is well below it. The check of stop lets the thread end
        // early if the test fails.
        for (std::uint64_t at = offset; at < bytes.size() && !sender.stop; at += 1024) {
            if (!SendAll(fd, bytes.substr(at, 1024))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    });
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    ASSERT_TRUE(downloads[offer.id].finished) << TransferFailureWord(downloads[offer.id].why);
    EXPECT_EQ(target.Read("scripted2.bin"), bytes);
    EXPECT_EQ(sender.Connections(), 1);
}

// A receiver that asks for nothing (offset = size) takes nothing: the
// upload is not done until the bytes really went out.
TEST_F(Transfers, a_pull_from_the_end_does_not_finish_the_upload) {
    const std::string bytes = RandomBytes(300000, 10);
    const FileOffer offer = Offered("whole.bin", bytes);
    const int fd = ConnectTo("192.0.2.1", kSenderPort);
    ASSERT_GE(fd, 0);
    // Speaks the protocol directly, because an offset equal to the file size is a request the
    // receiver class would have no reason to make.
    ASSERT_TRUE(SendAll(fd, RequestLine({TransferRequest::Kind::Get, offer.id, offer.token, offer.size})));
    std::string answer;
    // The blocking reads run on a thread of their own, since this one has to keep the event loop
    // going for the sender to answer.
    std::thread reader([&] {
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    });
    const bool answered = RunEventsUntil([&] { return !answer.empty() && answer.back() == '\n'; });
    // Returns when the sender closes the connection, which ends the reader's loop.
    reader.join();
    ::close(fd);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, OkLine(bytes.size(), bytes.size()));
    // Gives a wrong Finished signal half a second to show up before its absence is checked.
    RunEventsUntil([&] { return uploads[offer.id].finished; }, 500);
    EXPECT_FALSE(uploads[offer.id].finished);
    EXPECT_FALSE(uploads[offer.id].failed);

    // The offer stands, and a real pull finishes it.
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_TRUE(downloads[offer.id].finished);
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_TRUE(uploads[offer.id].finished);
}

// A small disk (a tmpfs in a mount namespace of the test's own): a pull
// that would leave less than the margin free is refused before a byte, and
// the sender hears of it; with room enough, the same size arrives.
TEST_F(Transfers, a_pull_the_disk_has_no_room_for_is_refused_before_a_byte) {
    // The mounts are made private first, so the tmpfs does not spread to the rest of the system.
    // Without the rights for this the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kelvo-test", target.Path().c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    // Threads started now see the tmpfs.
    receiver = std::make_unique<FileTransfers>(0);
    // The new receiver has neither signal connections nor limits from SetUp, so both are set
    // again.
    Watch(*receiver, downloads);
    // The 3 MiB file and a 2 MiB margin need 5 MiB, more than the 4 MiB disk has.
    limits.freeSpaceMarginBytes = 2 * 1024 * 1024;
    receiver->SetLimits(limits);
    const std::string bytes = RandomBytes(3 * 1024 * 1024, 11);
    const FileOffer tooBig = Offered("big.bin", bytes);
    receiver->Accept(tooBig, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, tooBig.id));
    EXPECT_EQ(downloads[tooBig.id].why, TransferFailure::NoSpace);
    EXPECT_EQ(downloads[tooBig.id].lastDone, 0u);
    EXPECT_TRUE(Received().empty());
    ASSERT_TRUE(Ended(uploads, tooBig.id));
    EXPECT_EQ(uploads[tooBig.id].why, TransferFailure::CancelledByPeer);

    // With half a MiB as margin the same file needs 3.5 MiB and fits, so it was the margin that
    // decided before.
    limits.freeSpaceMarginBytes = 512 * 1024;
    receiver->SetLimits(limits);
    const FileOffer fits = Offered("fits.bin", bytes);
    receiver->Accept(fits, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, fits.id));
    EXPECT_TRUE(downloads[fits.id].finished) << TransferFailureWord(downloads[fits.id].why);
    EXPECT_EQ(target.Read("fits.bin"), bytes);
    // The receiver goes first, so it is no longer working in the folder when the tmpfs is
    // detached.
    receiver.reset();
    ::umount2(target.Path().c_str(), MNT_DETACH);
}

// Senders that answer and then say nothing: a few downloads pull at once,
// the others are queued, and none of them costs a thread. An ended
// download lets the next one in.
TEST_F(Transfers, stalled_downloads_wait_their_turn_and_add_no_threads) {
    constexpr int kDownloads = 24;
    // Returning true keeps each connection open after the answer line, so every download that is
    // let in stays there without receiving a byte.
    ScriptedSender sender(kSenderPort + 6, [](int fd, std::uint64_t offset, int) {
        SendAll(fd, OkLine(100 * 1024 * 1024, offset));
        return true;
    });
    std::vector<QString> queued;
    QObject::connect(receiver.get(), &FileTransfers::Queued, [&](const QString& id) { queued.push_back(id); });
    // Lets start-up activity settle, so that the scripted sender's thread and the receiver's are
    // part of the count taken next.
    RunEventsUntil([] { return false; }, 100);
    const std::size_t threadsBefore = ThreadCount();
    std::vector<FileOffer> offers;
    for (int i = 0; i < kDownloads; ++i) {
        offers.push_back(ScriptedOffer(100 + i, kSenderPort + 6, 100 * 1024 * 1024));
        receiver->Accept(offers.back(), kHere, Folder());
    }
    const int running = limits.runningDownloads;
    ASSERT_TRUE(RunEventsUntil([&] {
        return sender.Connections() == running && queued.size() == static_cast<std::size_t>(kDownloads - running);
    }));
    // Runs on a little longer after the expected state is reached, to catch a connection made
    // beyond the limit.
    RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(sender.Connections(), running);
    // The one hash pipe all downloads share, at most.
    EXPECT_LE(ThreadCount(), threadsBefore + 1);
    // Downloads start in the order they were accepted, so the first one queued is the one right
    // after those running.
    EXPECT_EQ(queued.front(), offers[static_cast<std::size_t>(running)].id);

    // A queued download cancelled goes without a connection; a running one
    // cancelled makes room for the first in the queue.
    receiver->CancelDownload(offers.back().id);
    ASSERT_TRUE(Ended(downloads, offers.back().id));
    EXPECT_EQ(downloads[offers.back().id].why, TransferFailure::Cancelled);
    receiver->CancelDownload(offers.front().id);
    ASSERT_TRUE(Ended(downloads, offers.front().id));
    // Only cancelling the running download frees a place. The total rises by one because the
    // cancelled GET stays in the count.
    EXPECT_TRUE(RunEventsUntil([&] { return sender.Connections() == running + 1; }));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(sender.Connections(), running + 1);
    // The queued download never opened a connection for data, yet its sender is told as well.
    EXPECT_TRUE(RunEventsUntil([&] { return sender.Cancels() == 2; })); // both heard of
    EXPECT_EQ(Received().size(), static_cast<std::size_t>(running)); // the running ones' .part files
}

} // namespace
} // namespace kelvo
