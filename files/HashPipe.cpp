/*
 * Buffers travel a loop: Free takes one off the free list, the caller fills it, Hash queues it,
 * and Run on the pipe's own thread adds its bytes to the stream's hash and frees it again. One
 * mutex guards the lists and flags, but the hashing itself runs outside it. The queue is first in,
 * first out, so a stream's bytes are hashed in the order they were handed over.
 */
#include "files/HashPipe.h"

namespace kelvo {

HashPipe::HashPipe(std::size_t buffers, std::size_t bufferBytes) : buffers_(buffers) {
    for (std::size_t i = 0; i < buffers; ++i) {
        buffers_[i].resize(bufferBytes);
        free_.push_back(static_cast<int>(i));
    }
    thread_ = std::thread([this] { Run(); });
}

HashPipe::~HashPipe() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Run leaves on stopping_ without looking at the queue, so the queue must drain first.
        WaitIdle(lock);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::pair<int, std::vector<char>*> HashPipe::Free() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    const int number = free_.back();
    free_.pop_back();
    return {number, &buffers_[static_cast<std::size_t>(number)]};
}

void HashPipe::Hash(int number, std::size_t bytes, Sha256* into) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes == 0 || !into) free_.push_back(number);
        else queued_.push_back({number, bytes, into});
    }
    changed_.notify_all();
}

void HashPipe::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return queued_.empty() && !busy_; });
}

void HashPipe::Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
}

void HashPipe::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) break;
        const Queued next = queued_.front();
        queued_.pop_front();
        // Set before the unlock, so WaitIdle still counts the buffer just taken off the queue.
        busy_ = true;
        lock.unlock();
        // Only this thread touches a stream's hash while its buffer is out.
        next.into->Add(buffers_[static_cast<std::size_t>(next.number)].data(), next.bytes);
        lock.lock();
        busy_ = false;
        free_.push_back(next.number);
        changed_.notify_all();
    }
    lock.unlock();
    ReleaseThreadHashState();
}

} // namespace kelvo
