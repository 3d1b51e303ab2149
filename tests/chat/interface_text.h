#pragma once
// One interface's six lines of the interface list text, for tests that
// feed the address choice a host of their own making.

#include <string>

namespace kelvo {

inline std::string Interface(int k, const std::string& ip, const std::string& broadcast,
                             const char* type = "NORMAL") {
    const std::string n = std::to_string(k);
    return "IP" + n + "=" + ip + "\n\rMask" + n + "=255.255.255.0\n\rBroadcast" + n + "=" + broadcast +
           "\n\rIfUP" + n + "=1\n\rBroadcasts" + n + "=1\n\rType" + n + "=" + type + "\n\r";
}

} // namespace kelvo
