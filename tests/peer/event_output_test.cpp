// kelvo-peer's output on a pipe that nobody reads, then reads again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "peer/EventOutput.h"

namespace kelvo {
namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) != 0) return;
        read = fds[0];
        write = fds[1];
        fcntl(write, F_SETPIPE_SZ, 4096); // the smallest a pipe can be
    }
    ~Pipe() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
    std::vector<std::string> ReadLines() {
        fcntl(read, F_SETFL, fcntl(read, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(read, buffer, sizeof buffer)) > 0) partial.append(buffer, static_cast<size_t>(n));
        std::vector<std::string> lines;
        for (size_t newline; (newline = partial.find('\n')) != std::string::npos; partial.erase(0, newline + 1))
            lines.push_back(partial.substr(0, newline));
        return lines;
    }
    std::string partial;
};

std::string Numbered(int i) { return "OnChatLine\ttext=" + std::string(90, 'x') + std::to_string(i); }

TEST(EventOutput, a_reader_that_stops_costs_lines_never_a_blocked_write) {
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    std::vector<bool> watched;
    {
        EventOutput output(pipe.write, 2000);
        output.OnWaitingChanged = [&](bool waiting) { watched.push_back(waiting); };
        // 100 lines of about 100 bytes: the pipe takes some 40, the queue
        // some 20, the rest is dropped. Were a write to block, the test would
        // hang here.
        for (int i = 0; i < 100; ++i) output.Write(Numbered(i));
        EXPECT_TRUE(output.Waiting());
        EXPECT_LE(output.Queued(), 2000u);
        EXPECT_EQ(watched, std::vector<bool>{true});

        // The reader comes back: what was queued goes out, then the count of
        // what was dropped, then what comes after.
        std::vector<std::string> lines;
        for (int round = 0; round < 20 && (output.Waiting() || lines.empty()); ++round) {
            for (std::string& l : pipe.ReadLines()) lines.push_back(std::move(l));
            output.Flush();
        }
        // The count goes out as soon as the queue has drained, not with the
        // next line.
        for (std::string& l : pipe.ReadLines()) lines.push_back(std::move(l));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("dropped\t", 0), 0u) << lines.back();
        output.Write("bye");
        for (std::string& l : pipe.ReadLines()) lines.push_back(std::move(l));
        EXPECT_FALSE(output.Waiting());
        EXPECT_EQ(watched, (std::vector<bool>{true, false}));

        ASSERT_GE(lines.size(), 3u);
        const size_t kept = lines.size() - 2;
        for (size_t i = 0; i < kept; ++i) EXPECT_EQ(lines[i], Numbered(static_cast<int>(i)));
        EXPECT_EQ(lines[kept], "dropped\tcount=" + std::to_string(100 - kept));
        EXPECT_EQ(lines.back(), "bye");
    }
    // The descriptor is blocking again once the output is gone.
    EXPECT_EQ(fcntl(pipe.write, F_GETFL) & O_NONBLOCK, 0);
}

TEST(EventOutput, a_reader_that_has_gone_is_written_nothing_more) {
    std::signal(SIGPIPE, SIG_IGN); // as kelvo-peer does
    Pipe pipe;
    close(pipe.read);
    pipe.read = -1;
    EventOutput output(pipe.write);
    for (int i = 0; i < 10; ++i) output.Write(Numbered(i));
    EXPECT_FALSE(output.Waiting());
    EXPECT_EQ(output.Queued(), 0u);
}

} // namespace
} // namespace kelvo
