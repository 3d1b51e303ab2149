// Start-up of the Kelvo window against a bare Qt window with one QTextEdit
// (bare_window, built in the same tree), both offscreen:
//  - time from process start to the first frame of the main window: with
//    KELVO_EXIT_WHEN_SHOWN=1 a program ends right after its first paint, so
//    the time to its exit is the time to its first frame; the median of
//    --runs runs each, the two programs taking turns;
//  - resident memory (VmRSS) once start-up has settled;
//  - CPU time used over an idle period (--idle-seconds, default 60): with
//    nothing polling, a window that waits for the network uses next to none.
// Targets: start-up <= 1.5x the bare window, memory <= 1.25x, idle CPU well
// under 0.1 s.
//
// Each process gets a network namespace of its own with only the loopback
// up, so kelvo's announcements reach no real network: as root directly,
// otherwise inside a user namespace. Without either it does not run.
//
// Last line: "startup: ratio_bare=X rss_mb=Y" (Y: kelvo's resident memory).

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int Runs = 7;
    int IdleSeconds = 60;
    int SettleSeconds = 3;
    std::string Kelvo = KELVO_WINDOW_PATH;
    std::string Bare = KELVO_BARE_WINDOW_PATH;
};

bool WriteFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool BringLoopbackUp() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return ok;
}

// Moves the calling process into a new network namespace with only the
// loopback, up. Runs in the child between fork and exec.
bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        // The same user inside, so the program folder stays writable.
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    return BringLoopbackUp();
}

// Starts the program offscreen in a private network namespace; output goes
// to the log file. 0 when fork failed.
pid_t Start(const std::string& program, bool exitWhenShown, const std::string& logPath) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid < 0 ? 0 : pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    if (!EnterPrivateNetwork()) _exit(126);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (exitWhenShown)
        setenv("KELVO_EXIT_WHEN_SHOWN", "1", 1);
    else
        unsetenv("KELVO_EXIT_WHEN_SHOWN");
    const std::string folder = fs::path(program).parent_path();
    if (chdir(folder.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Waits for the child to end, at most limitMs; its wait status, or -1 on
// time-out (the child is then killed).
int WaitForEnd(pid_t pid, int limitMs) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return status;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    if (WaitForEnd(pid, 10000) == -1) std::fprintf(stderr, "process %d ignored SIGTERM; killed\n", pid);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// VmRSS of the process in MB, or -1.
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
}

// CPU time of the whole process so far, seconds: the run time of each of
// its threads (schedstat counts nanoseconds; /proc/<pid>/stat only ticks).
double CpuSeconds(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double ns = 0;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        if (schedstat >> runNs) ns += runNs;
    }
    return error ? -1 : ns / 1e9;
}

// A folder of its own for kelvo: the program and the data files beside it,
// so the settings it writes at the end are not the build's.
std::string CopyProgramFolder(const std::string& program, const fs::path& to) {
    const fs::path from = fs::path(program).parent_path();
    fs::create_directories(to);
    fs::copy_file(program, to / fs::path(program).filename());
    for (const auto& entry : fs::recursive_directory_iterator(KELVO_DATA_SOURCE_DIR)) {
        if (!entry.is_regular_file() || entry.path().filename() == "CMakeLists.txt") continue;
        const fs::path relative = fs::relative(entry.path(), KELVO_DATA_SOURCE_DIR);
        fs::create_directories((to / relative).parent_path());
        fs::copy_file(from / relative, to / relative, fs::copy_options::overwrite_existing);
    }
    return (to / fs::path(program).filename()).string();
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--benchmark", 0) == 0) continue; // meant for the other benchmarks
        if (i + 1 == argc) return false;
        const std::string value = argv[++i];
        if (option == "--runs")
            options.Runs = std::max(1, std::atoi(value.c_str()));
        else if (option == "--idle-seconds")
            options.IdleSeconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--settle-seconds")
            options.SettleSeconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--kelvo")
            options.Kelvo = value;
        else if (option == "--bare")
            options.Bare = value;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_startup [--runs N] [--idle-seconds S] [--settle-seconds S] "
                     "[--kelvo PATH] [--bare PATH]\n");
        return 2;
    }
    // Never start kelvo on the machine's own network: check first that a
    // private namespace can be made here.
    const pid_t probe = fork();
    if (probe == 0) _exit(EnterPrivateNetwork() ? 0 : 1);
    int probeStatus = 0;
    waitpid(probe, &probeStatus, 0);
    if (!WIFEXITED(probeStatus) || WEXITSTATUS(probeStatus) != 0) {
        std::fprintf(stderr, "bench_startup: cannot make a private network namespace here "
                             "(run as root, or allow user namespaces)\n");
        return 1;
    }

    char folderTemplate[] = "/tmp/kelvo-bench.XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const fs::path work = folderTemplate;
    struct Program {
        const char* Name;
        std::string Path;
        std::string Log;
        std::vector<double> StartMs;
    };
    Program programs[] = {{"kelvo", CopyProgramFolder(options.Kelvo, work / "kelvo"), (work / "kelvo.log").string(), {}},
                          {"bare window", options.Bare, (work / "bare.log").string(), {}}};

    auto fail = [&](const Program& program, const std::string& what) {
        std::fprintf(stderr, "bench_startup: %s %s; its output:\n", program.Name, what.c_str());
        std::ifstream log(program.Log);
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        fs::remove_all(work);
        return 1;
    };

    // One run each first, not counted: file caches, and kelvo's first save.
    for (int run = -1; run < options.Runs; ++run) {
        for (Program& program : programs) {
            const auto start = Clock::now();
            const pid_t pid = Start(program.Path, true, program.Log);
            const int status = pid ? WaitForEnd(pid, 30000) : -1;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (status == -1) return fail(program, "did not end after its first frame (KELVO_EXIT_WHEN_SHOWN=1)");
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return fail(program, "ended with status " + std::to_string(status));
            if (run >= 0) program.StartMs.push_back(ms);
        }
    }
    for (const Program& program : programs) {
        std::printf("%-12s start-up ms:", program.Name);
        for (double ms : program.StartMs) std::printf(" %.0f", ms);
        std::printf("  median %.1f\n", Median(program.StartMs));
    }

    // Memory and idle CPU: both programs at once, over the same period.
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) pids[i] = Start(programs[i].Path, false, programs[i].Log);
    std::this_thread::sleep_for(std::chrono::seconds(options.SettleSeconds));
    double rss[2], cpuBefore[2], cpuAfter[2];
    for (int i = 0; i < 2; ++i) {
        rss[i] = ResidentMb(pids[i]);
        cpuBefore[i] = CpuSeconds(pids[i]);
    }
    std::this_thread::sleep_for(std::chrono::seconds(options.IdleSeconds));
    for (int i = 0; i < 2; ++i) cpuAfter[i] = CpuSeconds(pids[i]);
    bool running[2];
    for (int i = 0; i < 2; ++i) {
        running[i] = waitpid(pids[i], nullptr, WNOHANG) == 0;
        if (running[i]) Stop(pids[i]);
    }
    for (int i = 0; i < 2; ++i)
        if (!running[i] || rss[i] < 0 || cpuBefore[i] < 0 || cpuAfter[i] < 0)
            return fail(programs[i], "ended during the idle period");

    const double ratio = Median(programs[0].StartMs) / Median(programs[1].StartMs);
    std::printf("start-up: kelvo %.1f ms, bare window %.1f ms, ratio %.2f (target <= 1.5)\n",
                Median(programs[0].StartMs), Median(programs[1].StartMs), ratio);
    std::printf("resident memory after %d s: kelvo %.1f MB, bare window %.1f MB, ratio %.2f (target <= 1.25)\n",
                options.SettleSeconds, rss[0], rss[1], rss[0] / rss[1]);
    // Both blink a text cursor; what kelvo uses beyond the bare window is
    // its own timers.
    std::printf("CPU over %d idle s: kelvo %.3f s, bare window %.3f s, kelvo beyond the bare window %.3f s "
                "(target well under 0.1 s)\n",
                options.IdleSeconds, cpuAfter[0] - cpuBefore[0], cpuAfter[1] - cpuBefore[1],
                (cpuAfter[0] - cpuBefore[0]) - (cpuAfter[1] - cpuBefore[1]));
    std::printf("startup: ratio_bare=%.2f rss_mb=%.1f\n", ratio, rss[0]);
    fs::remove_all(work);
    return 0;
}
