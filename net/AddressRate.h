#pragma once
// How much an address may make us send within a second. Anyone on the LAN
// can send in another's name, so what a request brings back is bounded per
// address, and optionally in all. The state is kept apart from the peer
// table: an entry that leaves and comes back (a goodbye, then a new nick)
// must not start its count afresh. Only a bounded number of addresses is
// remembered; with all of them counting this second, the oldest count gives
// way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace kelvo {

class AddressRate {
public:
    AddressRate(int perAddress, int inAll, std::size_t remembered = 256)
        : perAddress_(perAddress), inAll_(inAll), remembered_(remembered) {}

    // Of `wanted` sends to `address` at `now` (monotonic ms), how many may
    // go; those are counted.
    int Take(const std::string& address, int wanted, int64_t now) {
        if (now - allSince_ >= kWindowMs) {
            allSince_ = now;
            allCount_ = 0;
        }
        auto it = counts_.find(address);
        if (it == counts_.end()) {
            if (counts_.size() >= remembered_) MakeRoom(now);
            it = counts_.emplace(address, Count{now, 0}).first;
        } else if (now - it->second.since >= kWindowMs) {
            it->second = Count{now, 0};
        }
        const int granted = std::max(0, std::min({wanted, perAddress_ - it->second.count, inAll_ - allCount_}));
        it->second.count += granted;
        allCount_ += granted;
        return granted;
    }

private:
    static constexpr int64_t kWindowMs = 1000;
    struct Count {
        int64_t since = 0;
        int count = 0;
    };

    // Counts of a past second go first; failing that, the oldest one.
    void MakeRoom(int64_t now) {
        auto oldest = counts_.end();
        for (auto it = counts_.begin(); it != counts_.end();) {
            if (now - it->second.since >= kWindowMs) {
                it = counts_.erase(it);
                continue;
            }
            if (oldest == counts_.end() || it->second.since < oldest->second.since) oldest = it;
            ++it;
        }
        if (counts_.size() >= remembered_ && oldest != counts_.end()) counts_.erase(oldest);
    }

    int perAddress_;
    int inAll_;
    std::size_t remembered_;
    std::unordered_map<std::string, Count> counts_;
    int64_t allSince_ = INT64_MIN / 2;
    int allCount_ = 0;
};

} // namespace kelvo
