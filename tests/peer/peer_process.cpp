/*
 * Starts a program in a host's network namespace and talks to it through two pipes, one to its
 * standard input and one from its standard output. ReadAvailable is the only reader: it gathers
 * bytes in partial_, cuts off complete lines and keeps them parsed in lines_. WaitFor and
 * WaitForExit call it while they poll. Lines are never removed, so WaitFor also finds one that was
 * printed before the call.
 */
#include "peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "peer/EventLine.h"

namespace kelvo::testing {

namespace {
// The steady clock keeps time limits right when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// "OnBell", tab, "nick=bob", tab, "number=3" gives the word OnBell and two values. The split comes
// before the unescaping, so a tab inside a value cannot break it in two.
OutputLine ParseOutputLine(const std::string& raw) {
    OutputLine line;
    line.raw = raw;
    size_t start = 0;
    bool first = true;
    // The <= lets an empty line, or a tab at the end, still yield a last empty part.
    while (start <= raw.size()) {
        size_t tab = raw.find('\t', start);
        if (tab == std::string::npos) tab = raw.size();
        std::string part = raw.substr(start, tab - start);
        if (first) {
            line.word = part;
            first = false;
        } else {
            // Cut at the first equals sign, so the value may contain more of them; a part without
            // one is dropped.
            size_t eq = part.find('=');
            if (eq != std::string::npos) line.values[part.substr(0, eq)] = ReadEventValue(part.substr(eq + 1));
        }
        start = tab + 1;
    }
    return line;
}

PeerProcess::PeerProcess(TestLan& lan, int host, const std::string& program,
                         const std::vector<std::string>& args)
    : lan_(lan) {
    int toChild[2], fromChild[2];
    // With O_CLOEXEC, peers started later do not inherit these ends and hold the pipes open. The
    // copies made by dup2 in the child lack the flag and survive execv.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<std::string> argv = {"ip", "netns", "exec", lan.HostNamespace(host), program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers lead into the strings of argv, which must not change from here to execv.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        // "ip netns exec" replaces itself with the program, so pid_ is the peer itself and signals
        // reach it.
        execv(lan.IpPath().c_str(), cargv.data());
        _exit(127);
    }
    close(toChild[0]);
    // Otherwise the end of the child's output would never be seen.
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return;
    }
    pid_ = pid;
    lan_.AddChild(pid);
    in_ = toChild[1];
    out_ = fromChild[0];
    // Makes the read loop in ReadAvailable stop at an empty pipe instead of waiting.
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

PeerProcess::~PeerProcess() {
    // Once WaitForExit has reaped the child, pid_ is -1, so a reused process number is never
    // killed.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        lan_.ForgetChild(pid_);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

void PeerProcess::Send(const std::string& command) {
    if (in_ < 0) return;
    std::string line = command + "\n";
    [[maybe_unused]] ssize_t n = write(in_, line.data(), line.size());
}

void PeerProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Waits up to waitMs for the first bytes, then takes whatever is there. An unfinished line stays
// in partial_ for the next call.
void PeerProcess::ReadAvailable(int waitMs) {
    if (out_ < 0) return;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) {
        partial_.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(ParseOutputLine(partial_.substr(0, newline)));
            partial_.erase(0, newline + 1);
        }
    }
    // Zero means that the writing side is closed; out_ at -1 then lets WaitFor give up early.
    if (n == 0) {
        close(out_);
        out_ = -1;
    }
}

// Only the given values are compared, so further fields do not matter and an empty map matches on
// the word alone.
bool PeerProcess::Matches(const std::string& word, const std::map<std::string, std::string>& values) const {
    for (const OutputLine& line : lines_) {
        if (line.word != word) continue;
        bool all = true;
        for (const auto& [key, value] : values) {
            auto it = line.values.find(key);
            if (it == line.values.end() || it->second != value) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

bool PeerProcess::WaitFor(const std::string& word, const std::map<std::string, std::string>& values,
                          int limitMs) {
    const int64_t end = NowMs() + limitMs;
    while (!Matches(word, values)) {
        const int64_t left = end - NowMs();
        // When time is up or the output has ended, one last read and look follow, so a limit of 0
        // still works.
        if (left <= 0 || out_ < 0) {
            ReadAvailable(0);
            return Matches(word, values);
        }
        ReadAvailable(static_cast<int>(std::min<int64_t>(left, 100)));
    }
    return true;
}

void PeerProcess::ShrinkOutputPipe() {
    if (out_ >= 0) fcntl(out_, F_SETPIPE_SZ, 4096);
}

int PeerProcess::UnreadOutputBytes() const {
    int n = 0;
    if (out_ < 0 || ioctl(out_, FIONREAD, &n) != 0) return 0;
    return n;
}

// Returns the exit status, 128 plus the signal number for a killed child, or -1 if there is no
// child or time ran out. After a timeout pid_ is kept, and the destructor ends the child.
int PeerProcess::WaitForExit(int limitMs, bool readOutput) {
    if (pid_ <= 0) return -1;
    const int64_t end = NowMs() + limitMs;
    for (;;) {
        // Keeps a child that prints a lot from blocking on a full pipe before it can exit.
        if (readOutput) ReadAvailable(0);
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            lan_.ForgetChild(pid_);
            pid_ = -1;
            // Fetches the last lines, written just before the end.
            ReadAvailable(0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (NowMs() >= end) return -1;
        usleep(10 * 1000);
    }
}

std::string PeerProcess::Transcript() const {
    std::string text;
    for (const OutputLine& line : lines_) text += "  " + line.raw + "\n";
    return text;
}

} // namespace kelvo::testing
