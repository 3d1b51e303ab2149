#include "update/LaunchDetached.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvo {
namespace {

// What the two children report through the pipe: the started process's id,
// or the step that failed with its errno.
struct LaunchReport {
    enum Step : int { Started, Session, Fork, Folder, Exec } step;
    long value;
};

void Report(int fd, LaunchReport report) {
    ssize_t ignored = ::write(fd, &report, sizeof report);
    (void)ignored;
}

// Between fork and exec only async-signal-safe calls.
void CloseInheritedFiles(int keep) {
    bool closed = keep <= 3 || ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep) - 1, 0u) == 0;
    if (closed && ::syscall(SYS_close_range, static_cast<unsigned>(keep) + 1, ~0u, 0u) == 0) return;
    long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (max > 0 ? max : 1024); ++fd)
        if (fd != keep) ::close(static_cast<int>(fd));
}

[[noreturn]] void RunLaunched(char* const* argv, const char* folder, int reportFd) {
    if (::setsid() < 0) {
        Report(reportFd, {LaunchReport::Session, errno});
        ::_exit(127);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::chdir(folder) != 0) {
        Report(reportFd, {LaunchReport::Folder, errno});
        ::_exit(127);
    }
    int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (devNull > STDERR_FILENO) ::close(devNull);
    }
    CloseInheritedFiles(reportFd);
    ::execve(argv[0], argv, environ);
    Report(reportFd, {LaunchReport::Exec, errno});
    ::_exit(127);
}

std::string Describe(const LaunchReport& report) {
    const char* step = "start";
    switch (report.step) {
    case LaunchReport::Session: step = "new session"; break;
    case LaunchReport::Fork: step = "fork"; break;
    case LaunchReport::Folder: step = "working folder"; break;
    case LaunchReport::Exec: step = "exec"; break;
    case LaunchReport::Started: break;
    }
    return std::string(step) + ": " + std::strerror(static_cast<int>(report.value));
}

} // namespace

LaunchResult LaunchDetached(const std::vector<std::string>& args, const std::string& workingFolder) {
    LaunchResult result;
    if (args.empty()) {
        result.error = "nothing to start";
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    // The middle child forks the program and ends at once, so the program is
    // nobody's child here and never a zombie of ours; the program then leads
    // a session of its own.
    pid_t middle = ::fork();
    if (middle < 0) {
        result.error = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (middle == 0) {
        ::close(pipeFds[0]);
        pid_t launched = ::fork();
        if (launched < 0) {
            Report(pipeFds[1], {LaunchReport::Fork, errno});
            ::_exit(127);
        }
        if (launched == 0) RunLaunched(argv.data(), workingFolder.c_str(), pipeFds[1]);
        Report(pipeFds[1], {LaunchReport::Started, launched});
        ::_exit(0);
    }
    ::close(pipeFds[1]);

    // Reports arrive until the program has executed (the pipe closes on exec)
    // or failed; a failure report comes after the Started one.
    LaunchReport report{};
    long launched = -1;
    bool failed = false;
    ssize_t n;
    while ((n = ::read(pipeFds[0], &report, sizeof report)) == sizeof report || (n < 0 && errno == EINTR)) {
        if (n < 0) continue;
        if (report.step == LaunchReport::Started) {
            launched = report.value;
        } else {
            failed = true;
            result.error = Describe(report);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failed && launched > 0) {
        result.pid = launched;
    } else if (!failed) {
        result.error = "start: no report from the new process";
    }
    return result;
}

} // namespace kelvo
