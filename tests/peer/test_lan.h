#pragma once
// Real kelvo-peer processes on a LAN of network namespaces: one namespace
// holds a bridge, every host has a namespace of its own joined to the
// bridge by a veth pair, with 192.0.2.(10 + n)/24 and the default route on
// its veth (so 255.255.255.255 goes out there). Nothing touches the
// machine's own namespace. Names carry a prefix unique to the run; the
// namespaces are removed at the end, on failure, on SIGINT/SIGTERM, and
// leftovers of runs that were killed are swept at the next start.

#include <string>
#include <vector>

namespace kelvo::testing {

class TestLan {
public:
    TestLan();
    ~TestLan();
    TestLan(const TestLan&) = delete;
    TestLan& operator=(const TestLan&) = delete;

    // False with the reason when the LAN cannot be built (not root, no ip).
    bool Build(int hosts, std::string& why);
    void Remove();

    std::string HostNamespace(int n) const;
    static std::string HostAddress(int n) { return "192.0.2." + std::to_string(10 + n); }
    const std::string& IpPath() const { return ipPath_; }

    // Processes to end before the namespaces go.
    void AddChild(int pid);
    // A child that was already waited for.
    void ForgetChild(int pid);

private:
    bool Ip(const std::vector<std::string>& args);

    std::string ipPath_;
    std::string prefix_;
    std::vector<std::string> namespaces_;
};

} // namespace kelvo::testing
