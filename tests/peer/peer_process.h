#pragma once
// One kelvo-peer process started in a namespace of a TestLan, with its
// standard input and output in pipes. Every wait is bounded.

#include <map>
#include <string>
#include <vector>

#include "test_lan.h"

namespace kelvo::testing {

struct OutputLine {
    std::string word;
    std::map<std::string, std::string> values;
    std::string raw;
};

// Splits a line of kelvo-peer's output (word, TAB, key=value ...).
OutputLine ParseOutputLine(const std::string& raw);

class PeerProcess {
public:
    PeerProcess(TestLan& lan, int host, const std::string& program, const std::vector<std::string>& args);
    ~PeerProcess();

    bool Running() const { return pid_ > 0; }
    void Send(const std::string& command);
    void Signal(int signal);

    // Waits until a line with the word and every given value has been
    // printed (at any time since the start), or limitMs pass.
    bool WaitFor(const std::string& word, const std::map<std::string, std::string>& values,
                 int limitMs = 5000);
    // Waits for the process to end; its exit code, or -1 on time-out.
    // Without readOutput its output stays unread meanwhile.
    int WaitForExit(int limitMs = 5000, bool readOutput = true);

    // For a peer whose output nobody reads: shrinks the pipe to its least
    // (a page), and tells how much waits in it unread.
    void ShrinkOutputPipe();
    int UnreadOutputBytes() const;

    const std::vector<OutputLine>& Lines() const { return lines_; }
    std::string Transcript() const;

private:
    void ReadAvailable(int waitMs);
    bool Matches(const std::string& word, const std::map<std::string, std::string>& values) const;

    TestLan& lan_;
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string partial_;
    std::vector<OutputLine> lines_;
};

} // namespace kelvo::testing
