#include "chat/AddressPick.h"

#include <algorithm>

namespace kelvo {

namespace {

const char* const kLoopback = "127.0.0.1";

// Lines end at a line feed or a carriage return; the list's "\n\r" thus
// leaves an empty line after every line, which holds no name.
size_t LineCount(const std::string& list) {
    return static_cast<size_t>(std::count_if(list.begin(), list.end(),
                                             [](char c) { return c == '\n' || c == '\r'; })) +
           1;
}

// The index of the first interface whose IP line is usable under the rule,
// or -1. The scan runs over as many numbers as the text has lines.
long FindInterface(const std::string& list, const std::string& wanted) {
    const size_t count = LineCount(list);
    for (size_t n = 0; n < count; ++n) {
        std::string ip;
        if (!InterfaceListValue(list, "IP" + std::to_string(n), ip)) continue;
        if (ip == kLoopback) continue;
        if (!wanted.empty() && ip != wanted) continue;
        return static_cast<long>(n);
    }
    return -1;
}

} // namespace

bool InterfaceListValue(const std::string& list, const std::string& name, std::string& value) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of("\n\r", start);
        if (end == std::string::npos) end = list.size();
        if (end - start > name.size() && list.compare(start, name.size(), name) == 0 &&
            list[start + name.size()] == '=') {
            value = list.substr(start + name.size() + 1, end - start - name.size() - 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string PickOwnAddress(const std::string& list, const std::string& wanted) {
    long n = FindInterface(list, wanted);
    if (n < 0) return kLoopback;
    std::string ip;
    InterfaceListValue(list, "IP" + std::to_string(n), ip);
    return ip;
}

std::string PickBroadcastAddress(const std::string& list, const std::string& address) {
    long n = FindInterface(list, address);
    std::string broadcast;
    if (n < 0 || !InterfaceListValue(list, "Broadcast" + std::to_string(n), broadcast))
        return "255.255.255.255";
    return broadcast;
}

} // namespace kelvo
