#pragma once
// SHA-256 of a stream on a thread of its own: the receiving side fills a
// buffer, writes it to the disk and hands it over; the hashing runs beside
// the next receive instead of after it, so a download moves at the pace of
// the network and the disk. A few buffers go round: when all wait to be
// hashed, Free waits for one (the network can never run ahead of the hash
// by more than they hold).

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "files/Sha256.h"

namespace kelvo {

class HashPipe {
public:
    explicit HashPipe(std::size_t buffers = 4, std::size_t bufferBytes = 512 * 1024);
    ~HashPipe();
    HashPipe(const HashPipe&) = delete;
    HashPipe& operator=(const HashPipe&) = delete;

    // A buffer to fill: its number, and where its bytes go.
    std::pair<int, std::vector<char>*> Free();
    // The first `bytes` of buffer `number` are next in the stream (0: the
    // buffer goes back unused).
    void Hash(int number, std::size_t bytes);
    // Everything handed over is hashed: its 64 hex digits. The hash starts
    // over.
    QString Result();
    // Starts over with nothing hashed.
    void Reset();

private:
    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::vector<std::vector<char>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> free_;
    std::deque<std::pair<int, std::size_t>> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    Sha256 hash_;
    std::thread thread_;
};

} // namespace kelvo
