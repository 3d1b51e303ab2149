// Files pulled between two FileTransfers of this process over real TCP
// sockets, inside a network namespace of the test's own (192.0.2.1 on a
// veth, and the loopback). A proxy between them cuts or corrupts the
// stream; a hostile sender streams on past the size.

#include "files/FileTransfers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "platform/private_network.h"
#include "platform/qt_app.h"
#include "platform/temp_folder.h"

namespace kelvo {

void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

using testing::RunEventsUntil;

const QString kHere = QStringLiteral("192.0.2.1");
constexpr std::uint16_t kSenderPort = 18178;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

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
    if (::poll(&p, 1, limitMs) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Passes connections on to the sender, one at a time. Of the first
// connection's answer stream it passes only `cutAfter` bytes of the file
// (then closes both sides), or flips the file's byte `flipAt`.
class Proxy {
public:
    Proxy(std::uint16_t port, std::uint16_t target) : target_(target), listener_(ListenOn(port)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Proxy() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    long cutAfter = -1;
    long flipAt = -1;
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Run() {
        for (int n = 0; !stop_; ++n) {
            const int client = AcceptWithin(listener_, 100);
            if (client < 0) {
                --n;
                continue;
            }
            const int server = ConnectTo("192.0.2.1", target_);
            if (server >= 0) Pass(client, server, n == 0);
            ::close(client);
            if (server >= 0) ::close(server);
        }
    }
    void Pass(int client, int server, bool first) {
        long fileBytes = -1; // -1 until the answer line has passed
        std::string request, answer;
        char buffer[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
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
                    if (end == std::string::npos) {
                        ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                        continue;
                    }
                    start = static_cast<std::size_t>(n) - (answer.size() - end - 1);
                    fileBytes = 0;
                }
                for (std::size_t i = start; i < static_cast<std::size_t>(n); ++i, ++fileBytes) {
                    if (first && fileBytes == flipAt) buffer[i] ^= 0x01;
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
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

struct Outcome {
    bool finished = false;
    bool failed = false;
    QString path;
    TransferFailure why{};
    int progress = 0;
    std::uint64_t lastDone = 0;
};

class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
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
        source.Write(name, bytes);
        const QString id = sender->Offer(QString::fromStdString(source.File(name)), to);
        EXPECT_TRUE(RunEventsUntil([&] { return ready.count(id) > 0; }, 5000));
        return ready[id];
    }

    bool Ended(const std::map<QString, Outcome>& outcomes, const QString& id, int limitMs = 10000) {
        return RunEventsUntil([&] {
            auto it = outcomes.find(id);
            return it != outcomes.end() && (it->second.finished || it->second.failed);
        }, limitMs);
    }

    std::vector<std::string> Received() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(target.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    QString Folder() const { return QString::fromStdString(target.Path()); }

    TransferLimits limits;
    TempFolder source, target;
    std::unique_ptr<FileTransfers> sender, receiver;
    std::map<QString, FileOffer> ready;
    std::map<QString, Outcome> uploads, downloads;
};

TEST_F(Transfers, a_file_arrives_whole_under_a_free_name_with_progress_on_both_sides) {
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17, 1);
    const FileOffer offer = Offered("data.bin", bytes);
    EXPECT_EQ(offer.size, bytes.size());
    EXPECT_EQ(offer.sha256, QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                                         QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(offer.port, kSenderPort);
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
        const int probe = ConnectTo("192.0.2.1", kSenderPort);
        if (probe >= 0) ::close(probe);
        return probe < 0;
    }));
    receiver->Accept(offer, kHere, Folder());
    RunEventsUntil([&] { return false; }, 300);
    EXPECT_EQ(Received().size(), 2u);
}

TEST_F(Transfers, a_cut_connection_resumes_from_where_it_stopped) {
    const std::string bytes = RandomBytes(4 * 1024 * 1024, 2);
    const FileOffer offer = Offered("cut.bin", bytes);
    Proxy proxy(kSenderPort + 1, kSenderPort);
    proxy.cutAfter = 1500000;
    FileOffer viaProxy = offer;
    viaProxy.port = kSenderPort + 1;

    receiver->Accept(viaProxy, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    ASSERT_TRUE(downloads[offer.id].finished) << TransferFailureWord(downloads[offer.id].why);
    EXPECT_EQ(target.Read("cut.bin"), bytes);
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().substr(requests.front().rfind(' ')), " 0");
    // The second pull asks for the rest only.
    const std::uint64_t offset = std::stoull(requests[1].substr(requests[1].rfind(' ') + 1));
    EXPECT_GT(offset, 0u);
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
    EXPECT_TRUE(downloads[elsewhere.id].why == TransferFailure::PeerGone ||
                downloads[elsewhere.id].why == TransferFailure::Refused)
        << TransferFailureWord(downloads[elsewhere.id].why);
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(uploads[elsewhere.id].failed);
}

TEST_F(Transfers, two_transfers_run_at_once) {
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
        const std::string more(65536, 'x');
        while (streamed < (1u << 30) && ::send(fd, more.data(), more.size(), MSG_NOSIGNAL) > 0) streamed += more.size();
        ::close(fd);
    });
    receiver->Accept(offer, kHere, Folder());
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
            held.push_back(fd);
        }
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int fd : held) ::close(fd);
    });
    receiver->Accept(offer, kHere, Folder());
    const bool ended = Ended(downloads, offer.id);
    done = true;
    silent.join();
    ::close(listener);
    ASSERT_TRUE(ended);
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::PeerGone);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, a_full_disk_fails_the_download_removes_the_part_and_tells_the_sender) {
    const FileOffer offer = Offered("big.bin", RandomBytes(3 * 1024 * 1024, 7));
    // A file size limit stands in for a full disk: writes past it fail.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    receiver->Accept(offer, kHere, Folder());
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
    sender->CancelOffer(withdrawn.id);
    ASSERT_TRUE(Ended(uploads, withdrawn.id));
    EXPECT_EQ(uploads[withdrawn.id].why, TransferFailure::Cancelled);
    receiver->Accept(withdrawn, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, withdrawn.id));
    EXPECT_EQ(downloads[withdrawn.id].why, TransferFailure::CancelledByPeer);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, a_file_that_changed_after_the_offer_is_not_sent) {
    const FileOffer offer = Offered("draft.txt", "version one");
    source.Write("draft.txt", "version two, longer");
    receiver->Accept(offer, kHere, Folder());
    ASSERT_TRUE(Ended(downloads, offer.id));
    EXPECT_EQ(downloads[offer.id].why, TransferFailure::Unreadable);
    ASSERT_TRUE(Ended(uploads, offer.id));
    EXPECT_EQ(uploads[offer.id].why, TransferFailure::Unreadable);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transfers, an_offer_expires_and_a_late_pull_hears_so) {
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
    for (int i = 0; i < 12; ++i) {
        const int fd = ConnectTo("192.0.2.1", kSenderPort);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
    }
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
    EXPECT_TRUE(RunEventsUntil([&] { return open() == 0; }, 3000)) << open();
    for (int fd : sockets) ::close(fd);
}

} // namespace
} // namespace kelvo
