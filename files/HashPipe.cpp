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
        std::lock_guard<std::mutex> lock(mutex_);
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

void HashPipe::Hash(int number, std::size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes == 0) free_.push_back(number);
        else queued_.emplace_back(number, bytes);
    }
    changed_.notify_all();
}

void HashPipe::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return queued_.empty() && !busy_; });
}

QString HashPipe::Result() {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    return hash_.HexResult();
}

void HashPipe::Reset() {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    hash_.Reset();
}

void HashPipe::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        const auto [number, bytes] = queued_.front();
        queued_.pop_front();
        busy_ = true;
        lock.unlock();
        // Only this thread touches the hash while a buffer is out.
        hash_.Add(buffers_[static_cast<std::size_t>(number)].data(), bytes);
        lock.lock();
        busy_ = false;
        free_.push_back(number);
        changed_.notify_all();
    }
}

} // namespace kelvo
