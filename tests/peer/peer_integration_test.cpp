/*
 * Runs the real peer program as separate processes and checks it from outside, through its
 * standard input, output lines, signals and exit status. The fixture builds a network of three
 * hosts, and Start puts one process on a host and waits for its started line. A test then types
 * commands into one peer and waits for the event line at another, so a match shows that the
 * datagram crossed the bridge. The last test needs no network: it runs the program with --help and
 * searches what it prints.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "peer_process.h"
#include "test_lan.h"

namespace kelvo {
namespace {

using testing::PeerProcess;
using testing::TestLan;

// Three kelvo-peer processes, each on a host of its own, talk through a
// bridge: joining, a chat line, a private message and its confirmation, a
// bell, a topic, a nick change and the goodbye, all as the other peers
// print them.
class ThreePeers : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine where the network cannot be built skips the test with the reason in why
        // instead of failing it. TearDown still runs after a skip.
        std::string why;
        if (!lan.Build(3, why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        // The processes go before the network: each PeerProcess destructor kills and reaps its
        // child and then reports to lan through ForgetChild.
        peers.clear();
        lan.Remove();
    }

    // The host must be 0, 1 or 2, since SetUp builds three. The reference stays valid when later
    // calls grow the vector, because the vector moves the pointers and not the processes they own.
    PeerProcess& Start(int host, const std::string& nick) {
        peers.push_back(std::make_unique<PeerProcess>(
            lan, host, KELVO_PEER_PATH,
            std::vector<std::string>{"--nick", nick, "--channels", "Main,Dev", "--about", "bot " + nick}));
        PeerProcess& peer = *peers.back();
        EXPECT_TRUE(peer.Running());
        // A test may send commands as soon as Start returns. The check is EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(peer.WaitFor("started", {{"address", TestLan::HostAddress(host)}, {"nick", nick}}))
            << nick << ":\n" << peer.Transcript();
        return peer;
    }

    std::string Transcripts() const {
        std::string text;
        for (size_t i = 0; i < peers.size(); ++i) text += "peer " + std::to_string(i) + ":\n" + peers[i]->Transcript();
        return text;
    }

    // Declared before peers, so it is destroyed after them; each process keeps a reference to it.
    TestLan lan;
    std::vector<std::unique_ptr<PeerProcess>> peers;
};

TEST_F(ThreePeers, join_talk_ring_set_topic_rename_and_leave) {
    const std::string annIp = TestLan::HostAddress(0), bobIp = TestLan::HostAddress(1),
                      carlIp = TestLan::HostAddress(2);
    PeerProcess& ann = Start(0, "ann");
    PeerProcess& bob = Start(1, "bob");
    // ASSERT, because the later commands name peers by nick, and a nick that is not yet in the
    // sender's table is refused.
    ASSERT_TRUE(ann.WaitFor("OnNewUser", {{"address", bobIp}, {"nick", "bob"}, {"channels", "Main,Dev"}}))
        << Transcripts();
    PeerProcess& carl = Start(2, "carl");
    for (PeerProcess* p : {&ann, &bob})
        ASSERT_TRUE(p->WaitFor("OnNewUser", {{"address", carlIp}, {"nick", "carl"}})) << Transcripts();
    // The late joiners know the earlier peers from their confirmations.
    bob.Send("nicks");
    ASSERT_TRUE(bob.WaitFor("user", {{"address", annIp}, {"nick", "ann"}})) << Transcripts();

    // The Cyrillic word must reach the other peers as the same UTF-8 that was typed, and the comma
    // and blank stay part of the text.
    ann.Send("say Main привет, all");
    for (PeerProcess* p : {&bob, &carl})
        EXPECT_TRUE(p->WaitFor("OnChatLine", {{"nick", "ann"}, {"channel", "Main"}, {"text", "привет, all"}}))
            << Transcripts();

    ann.Send("msg bob just\tfor you");
    // Bob's line carries the tab escaped. WaitFor compares decoded values, so the expected text
    // holds a real tab.
    EXPECT_TRUE(bob.WaitFor("OnPrivateMessage", {{"address", annIp}, {"nick", "ann"}, {"text", "just\tfor you"}}))
        << Transcripts();
    // The code tells what was confirmed: 15 for the private message here, 30 for the bell below.
    EXPECT_TRUE(ann.WaitFor("OnConfirm", {{"address", bobIp}, {"nick", "bob"}, {"code", "15"}})) << Transcripts();

    bob.Send("bell carl 3");
    EXPECT_TRUE(carl.WaitFor("OnBell", {{"address", bobIp}, {"nick", "bob"}, {"number", "3"}})) << Transcripts();
    EXPECT_TRUE(bob.WaitFor("OnConfirm", {{"address", carlIp}, {"nick", "carl"}, {"code", "30"}})) << Transcripts();

    carl.Send("topic Dev release on friday");
    for (PeerProcess* p : {&ann, &bob})
        EXPECT_TRUE(p->WaitFor("OnTopicChange", {{"channel", "Dev"}, {"topic", "release on friday"}, {"nick", "carl"}}))
            << Transcripts();

    bob.Send("nick robert");
    for (PeerProcess* p : {&ann, &carl})
        EXPECT_TRUE(p->WaitFor("OnNickChange", {{"address", bobIp}, {"old", "bob"}, {"new", "robert"}}))
            << Transcripts();

    carl.Send("info ann");
    EXPECT_TRUE(carl.WaitFor("OnUserInfo", {{"address", annIp}, {"nick", "ann"}}, 5000)) << Transcripts();

    // quit, SIGTERM and SIGINT all say goodbye.
    ann.Send("quit");
    EXPECT_EQ(ann.WaitForExit(), 0);
    // WaitForExit has already read what was left in the pipe, so a limit of 0 is enough to look
    // through the lines.
    EXPECT_TRUE(ann.WaitFor("bye", {}, 0));
    for (PeerProcess* p : {&bob, &carl})
        EXPECT_TRUE(p->WaitFor("OnUserExit", {{"address", annIp}, {"nick", "ann"}})) << Transcripts();
    bob.Signal(SIGTERM);
    EXPECT_EQ(bob.WaitForExit(), 0);
    EXPECT_TRUE(carl.WaitFor("OnUserExit", {{"address", bobIp}, {"nick", "robert"}})) << Transcripts();
    carl.Signal(SIGINT);
    EXPECT_EQ(carl.WaitForExit(), 0);
    EXPECT_TRUE(carl.WaitFor("bye", {}, 0));
}

// Nobody reads ann's standard output. She keeps talking to the network
// (confirms bob's private message) and ends on SIGTERM with her goodbye.
TEST_F(ThreePeers, a_peer_whose_output_nobody_reads_keeps_confirming_and_ends_on_sigterm) {
    const std::string annIp = TestLan::HostAddress(0);
    PeerProcess& ann = Start(0, "ann");
    ann.ShrinkOutputPipe();
    PeerProcess& bob = Start(1, "bob");
    // Bob knows ann (and himself) once her confirmation of his announce is in.
    ASSERT_TRUE(bob.WaitFor("OnUsersChanged", {{"count", "2"}}, 10000)) << Transcripts();

    // Bob's chat lines fill ann's output pipe.
    for (int i = 0; i < 200; ++i) bob.Send("say Main line " + std::to_string(i) + " " + std::string(60, 'x'));
    ASSERT_TRUE(bob.WaitFor("OnChatLine", {{"text", "line 199 " + std::string(60, 'x')}}, 10000)) << Transcripts();
    // Waits up to 5 seconds (100 times 50 ms). Counting the bytes does not take them out of the
    // pipe. The mark is below 4096 because a line that does not fit whole may leave the end of the
    // pipe unused.
    for (int waited = 0; waited < 100 && ann.UnreadOutputBytes() < 3500; ++waited) usleep(50 * 1000);
    ASSERT_GE(ann.UnreadOutputBytes(), 3500);

    bob.Send("msg ann are you there");
    EXPECT_TRUE(bob.WaitFor("OnConfirm", {{"address", annIp}, {"nick", "ann"}, {"code", "15"}}, 10000))
        << Transcripts();
    ann.Signal(SIGTERM);
    // The false keeps WaitForExit from reading while it waits; reading would empty the pipe and
    // end the very state under test.
    EXPECT_EQ(ann.WaitForExit(5000, false), 0);
    EXPECT_TRUE(bob.WaitFor("OnUserExit", {{"address", annIp}, {"nick", "ann"}})) << Transcripts();
}

TEST(PeerProgram, help_names_every_option_and_command) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(KELVO_PEER_PATH, "kelvo-peer", "--help", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffers copied from the
        // test runner, and 127 fails the status check below.
        _exit(127);
    }
    // While the parent holds its own write end, read never reports the end and the loop would
    // hang. The output is read before waitpid, so help longer than the pipe cannot block the
    // child.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The blank at the end of "nick " keeps "nicks" from counting as a match.
    for (const char* word : {"--nick", "--status", "--status-text", "--about", "--channels", "say ", "msg ",
                             "all ", "bell ", "topic ", "nick ", "status ", "info ", "nicks", "quit",
                             "SIGTERM", "SIGINT", "OnNewUser", "OnBell", "OnSendFailed", "error", "dropped",
                             "--file-port", "--neighbours", "send ", "accept ", "decline ", "cancel ", "OnFileOffer",
                             "OnFileOffered", "OnFileProgress", "OnFileDone", "OnFileFailed"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
    // Characters outside Windows-1251 travel as references, as the window sends them.
    EXPECT_NE(text.find("&#128512;"), std::string::npos);
    EXPECT_EQ(text.find("sent as \"?\""), std::string::npos);
}

} // namespace
} // namespace kelvo
