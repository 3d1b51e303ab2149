#pragma once
// SHA-256 of the downloads' streams on one thread beside the transfers:
// the receiving side fills a buffer, writes it to the disk and hands it
// over with the hash it belongs to; the hashing runs beside the next
// receive instead of after it, so a download moves at the pace of the
// network and the disk. A few buffers go round, shared by every download:
// when all wait to be hashed, Free waits for one (the network can never
// run ahead of the hash by more than they hold). One pipe serves all
// downloads, so a download costs no thread and no buffer of its own.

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
    // Hashes what was handed over, then stops.
    ~HashPipe();
    HashPipe(const HashPipe&) = delete;
    HashPipe& operator=(const HashPipe&) = delete;

    // A buffer to fill: its number, and where its bytes go.
    std::pair<int, std::vector<char>*> Free();
    // The first `bytes` of buffer `number` are next in `into`'s stream
    // (0: the buffer goes back unused). `into` must live until Settle.
    void Hash(int number, std::size_t bytes, Sha256* into);
    // Returns once everything handed over is hashed: a stream's hash can
    // then be read, or the stream can go.
    void Settle();

private:
    struct Queued {
        int number;
        std::size_t bytes;
        Sha256* into;
    };
    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::vector<std::vector<char>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> free_;
    std::deque<Queued> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kelvo
