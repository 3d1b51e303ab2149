/*
 * Builds a small network out of Linux network namespaces by running the ip tool, and takes it down
 * again. Build checks for root and for ip, sweeps what dead runs left, installs the signal
 * handlers, then adds the bridge and the hosts, undoing its work when a step fails. What has to go
 * at the end is kept in process-wide arrays, because a signal handler has no TestLan to reach. The
 * destructor, a failed Build and the handlers all end in CleanUpAll.
 */
#include "test_lan.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kelvo::testing {

namespace {

constexpr const char* kPrefixBase = "kpeer";
// The bridge takes one slot, so 15 hosts are the most Build accepts: 15 + 1 = 16 passes, 16 + 1 =
// 17 does not.
constexpr int kMaxNamespaces = 16;
constexpr int kMaxChildren = 16;

// What a signal handler needs to clean up, in plain arrays: it may only
// call async-signal-safe functions (kill, fork, execv, waitpid, _exit).
char gIpPath[256];
char gNamespaces[kMaxNamespaces][64];
std::atomic<int> gNamespaceCount{0};
pid_t gChildren[kMaxChildren];
std::atomic<int> gChildCount{0};

// Runs ip with the arguments; gives up (and kills it) after limitMs.
bool RunIp(char* const argv[], int limitMs) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // execv does not search PATH, so gIpPath has to hold a full path. It returns only on
        // failure, and the 127 then makes the parent report false.
        execv(gIpPath, argv);
        _exit(127);
    }
    int status = 0;
    // A blocking waitpid could not keep the limit. waited adds up the 10 ms pauses, so a limit of
    // 10000 allows about 1000 of them.
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 || waited >= limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void DeleteNamespace(const char* name) {
    char ip[] = "ip", netns[] = "netns", del[] = "del";
    char* argv[] = {ip, netns, del, const_cast<char*>(name), nullptr};
    RunIp(argv, 10000);
}

void CleanUpAll() {
    // exchange takes the count and zeroes it in one step, so a later call, such as the
    // destructor's after a failed Build, finds nothing left to do. Children go first, since a
    // network namespace lives on while a process is in it.
    for (int i = gChildCount.exchange(0) - 1; i >= 0; --i) {
        kill(gChildren[i], SIGKILL);
        int status;
        waitpid(gChildren[i], &status, 0);
    }
    for (int i = gNamespaceCount.exchange(0) - 1; i >= 0; --i) DeleteNamespace(gNamespaces[i]);
}

void OnSignal(int signal) {
    CleanUpAll();
    ::signal(signal, SIG_DFL);
    // With the default action restored, the process ends by the signal itself, and its parent sees
    // that cause instead of a normal exit.
    raise(signal);
}

// Namespaces of earlier runs whose process is gone (killed before it could
// clean up): "kpeer<pid>x<random>-...".
void SweepLeftovers() {
    DIR* dir = opendir("/var/run/netns");
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, kPrefixBase, std::strlen(kPrefixBase)) != 0) continue;
        // strtol stops at the x: "kpeer4711x00ff-h0" gives 4711. Signal 0 only asks whether the
        // process exists; a live one of another user fails with EPERM, not ESRCH, and keeps its
        // namespaces.
        long pid = std::strtol(name + std::strlen(kPrefixBase), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale) DeleteNamespace(name.c_str());
}

} // namespace

TestLan::TestLan() {
    std::random_device seed;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%04x", static_cast<unsigned>(seed() & 0xFFFF));
    // The x keeps the pid apart from the hex digits. Without it 4711 and 00ff would join, and the
    // sweep would read pid 471100.
    prefix_ = std::string(kPrefixBase) + std::to_string(getpid()) + "x" + suffix;
}

TestLan::~TestLan() { Remove(); }

bool TestLan::Ip(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    // The insert comes before the pointers are taken, because it moves the strings and would leave
    // argv dangling.
    copy.insert(copy.begin(), "ip");
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunIp(argv.data(), 10000);
}

std::string TestLan::HostNamespace(int n) const { return prefix_ + "-h" + std::to_string(n); }

void TestLan::AddChild(int pid) {
    int i = gChildCount.load();
    if (i < kMaxChildren) {
        // The slot is filled before the count covers it, so a handler that interrupts here never
        // reads an empty one.
        gChildren[i] = pid;
        gChildCount.store(i + 1);
    }
}

void TestLan::ForgetChild(int pid) {
    int count = gChildCount.load();
    for (int i = 0; i < count; ++i) {
        if (gChildren[i] != pid) continue;
        // The last pid fills the gap: forgetting 7 in {7, 8, 9} leaves {9, 8}. A pid that was
        // waited for must leave the list, as the system may give it to another process that
        // CleanUpAll would then kill.
        gChildren[i] = gChildren[count - 1];
        gChildCount.store(count - 1);
        return;
    }
}

bool TestLan::Build(int hosts, std::string& why) {
    if (geteuid() != 0) {
        why = "needs root for network namespaces";
        return false;
    }
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(candidate, X_OK) == 0) {
            ipPath_ = candidate;
            break;
        }
    }
    if (ipPath_.empty() || hosts + 1 > kMaxNamespaces) {
        why = "the ip tool is not installed";
        return false;
    }
    // RunIp takes the path from here, so it must be set before the sweep and the first Ip call.
    std::snprintf(gIpPath, sizeof gIpPath, "%s", ipPath_.c_str());
    SweepLeftovers();
    // The handlers are in place before the first namespace exists, so an interrupted Build is
    // cleaned up too.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, OnSignal);

    auto addNamespace = [&](const std::string& name) {
        if (!Ip({"netns", "add", name})) return false;
        namespaces_.push_back(name);
        const int i = gNamespaceCount.load();
        std::snprintf(gNamespaces[i], sizeof gNamespaces[i], "%s", name.c_str());
        gNamespaceCount.store(i + 1);
        return true;
    };
    const std::string bridge = prefix_ + "-br";
    bool ok = addNamespace(bridge) && Ip({"-n", bridge, "link", "add", "br0", "type", "bridge"}) &&
              Ip({"-n", bridge, "link", "set", "br0", "up"});
    for (int n = 0; ok && n < hosts; ++n) {
        const std::string host = HostNamespace(n);
        const std::string port = "e" + std::to_string(n);
        ok = addNamespace(host) &&
             Ip({"-n", bridge, "link", "add", port, "type", "veth", "peer", "name", "v0", "netns", host}) &&
             Ip({"-n", bridge, "link", "set", port, "master", "br0", "up"}) &&
             Ip({"-n", host, "addr", "add", HostAddress(n) + "/24", "broadcast", "192.0.2.255", "dev", "v0"}) &&
             Ip({"-n", host, "link", "set", "v0", "up"}) && Ip({"-n", host, "link", "set", "lo", "up"}) &&
             Ip({"-n", host, "route", "add", "default", "dev", "v0"});
    }
    if (!ok) {
        why = "building the namespaces with ip failed";
        Remove();
    }
    return ok;
}

void TestLan::Remove() {
    CleanUpAll();
    namespaces_.clear();
}

} // namespace kelvo::testing
