/*
 * Checks that a user id without a passwd entry gets the name "Unknown", by looking the name up in
 * a forked child that has switched to that id.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chat/LocalNames.h"

namespace kelvo {
namespace {

// Runs LocalUserName in a child process under the given user id.
std::string UserNameAs(uid_t uid) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        // The ids change in the child alone; a refusal exits with 2, which the parent reports as
        // "child failed".
        if (setresuid(uid, uid, uid) != 0) _exit(2);
        const std::string name = LocalUserName();
        [[maybe_unused]] ssize_t n = write(out[1], name.data(), name.size());
        _exit(0);
    }
    // While the parent still holds a write end, the read loop below never sees end of file.
    close(out[1]);
    std::string name;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) name.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? name : "child failed";
}

TEST(LocalNames, user_without_a_passwd_entry_is_unknown) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take another user id";
    uid_t unused = 54321;
    while (getpwuid(unused) != nullptr) ++unused;
    EXPECT_EQ(UserNameAs(unused), "Unknown");
    EXPECT_EQ(UserNameAs(0), getpwuid(0)->pw_name);
}

} // namespace
} // namespace kelvo
