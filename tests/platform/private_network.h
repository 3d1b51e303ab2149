#pragma once
// Moves the test process into a network namespace of its own, so that no
// datagram of a socket test ever reaches the machine's real network. The
// namespace has the loopback and one veth pair: 192.0.2.1/24 on "kv0"
// (the default route, so 255.255.255.255 goes out there) and its peer "kv1"
// without an address. It disappears with the process.
//
// Call before the first socket is opened and before any thread starts.
// False (with the reason) when it cannot be done: the caller skips then,
// and never falls back to the machine's own namespace.

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelvo::testing {

inline bool EnterPrivateNetwork(std::string& why) {
    static int state = 0; // 0 not tried, 1 inside, -1 failed
    static std::string failure;
    if (state == 0) {
        if (geteuid() != 0) {
            failure = "needs root for a network namespace";
        } else if (unshare(CLONE_NEWNET) != 0) {
            failure = "unshare(CLONE_NEWNET) failed";
        } else {
            // Inside the new namespace now: the ip commands below act there only.
            const char* setup =
                "ip link set lo up && "
                "ip link add kv0 type veth peer name kv1 && "
                "ip addr add 192.0.2.1/24 broadcast 192.0.2.255 dev kv0 && "
                "ip link set kv0 up && ip link set kv1 up && "
                "ip route add default dev kv0";
            if (std::system(setup) != 0) failure = "setting up the namespace with ip failed";
        }
        state = failure.empty() ? 1 : -1;
    }
    why = failure;
    return state == 1;
}

} // namespace kelvo::testing
