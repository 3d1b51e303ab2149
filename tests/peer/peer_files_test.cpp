// Two kelvo-peer processes, each in a network namespace of its own, send
// each other files: the offer travels as a private message, the file over
// TCP between the namespaces.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "peer_process.h"
#include "platform/temp_folder.h"
#include "test_lan.h"

namespace kelvo {
namespace {

using testing::OutputLine;
using testing::PeerProcess;
using testing::TestLan;

// Runs two real peer processes on a small test network, steers them with text commands and judges
// them by the lines they print. Each test writes a file to the outbox, has ann offer it to bob,
// and takes the offer's id from bob's output to accept, decline or cancel it. The peers run
// concurrently, so a test waits for the line that proves one step before sending the command that
// depends on it. Hashes computed here give an independent value to compare with the one in the
// offer.
std::string Sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

class PeerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Where the network cannot be built the tests are skipped, not failed. TearDown still runs
        // then, with both peers null, which reset accepts.
        if (!lan.Build(2, why)) GTEST_SKIP() << why;
        ann = Start(0, "ann");
        bob = Start(1, "bob");
        // Offers are addressed by nick, so both sides must know each other before a test begins.
        // Ann was started first and sees bob arrive; bob is checked by his user count reaching 2.
        ASSERT_TRUE(ann->WaitFor("OnNewUser", {{"nick", "bob"}}, 10000)) << Transcripts();
        ASSERT_TRUE(bob->WaitFor("OnUsersChanged", {{"count", "2"}}, 10000)) << Transcripts();
    }
    void TearDown() override {
        // The processes live inside the network's namespaces, so they go before the network is
        // removed.
        ann.reset();
        bob.reset();
        lan.Remove();
    }

    std::unique_ptr<PeerProcess> Start(int host, const std::string& nick) {
        // Both peers can use the same file port because each has a network namespace of its own.
        auto peer = std::make_unique<PeerProcess>(
            lan, host, KELVO_PEER_PATH, std::vector<std::string>{"--nick", nick, "--file-port", "18300"});
        // This has to be EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(peer->WaitFor("started", {{"nick", nick}})) << peer->Transcript();
        return peer;
    }

    // The values of the last line with that word.
    static std::map<std::string, std::string> Last(const PeerProcess& peer, const std::string& word) {
        // Searches from the newest line back. If no line matches, the map is empty and looking up
        // "id" in it yields an empty string.
        const std::vector<OutputLine>& lines = peer.Lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->word == word) return it->values;
        return {};
    }

    std::string Transcripts() const {
        return "ann:\n" + (ann ? ann->Transcript() : "") + "bob:\n" + (bob ? bob->Transcript() : "");
    }

    TestLan lan;
    std::unique_ptr<PeerProcess> ann, bob;
    TempFolder outbox, inbox;
};

TEST_F(PeerFiles, an_offered_file_arrives_with_its_hash_and_the_offer_never_shows_its_token) {
    // 3 MiB and 5 bytes, 3145733 in all, so the transfer cannot end on an even block boundary. The
    // fixed seed below gives the same content on every run.
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    // The space and the Cyrillic letters must survive the command line, the offer, the printed
    // events and the saved file's name.
    outbox.Write("отчёт май.bin", bytes);
    const std::string annIp = TestLan::HostAddress(0), bobIp = TestLan::HostAddress(1);

    ann->Send("send bob " + outbox.File("отчёт май.bin"));
    ASSERT_TRUE(ann->WaitFor("OnFileOffered", {{"nick", "bob"}, {"address", bobIp}, {"name", "отчёт май.bin"}}, 10000))
        << Transcripts();
    ASSERT_TRUE(bob->WaitFor("OnFileOffer", {{"nick", "ann"}, {"address", annIp}, {"name", "отчёт май.bin"},
                                             {"size", std::to_string(bytes.size())}, {"sha256", Sha256Of(bytes)}},
                             10000))
        << Transcripts();
    const std::string id = Last(*bob, "OnFileOffer")["id"];
    // One id names the transfer at both ends, so either side's commands and events can be matched
    // by it.
    EXPECT_EQ(id, Last(*ann, "OnFileOffered")["id"]);

    bob->Send("accept " + id + " " + inbox.Path());
    ASSERT_TRUE(bob->WaitFor("OnFileDone", {{"id", id}, {"direction", "download"}, {"nick", "ann"}}, 20000))
        << Transcripts();
    EXPECT_EQ(Last(*bob, "OnFileDone")["path"], inbox.File("отчёт май.bin"));
    EXPECT_EQ(inbox.Read("отчёт май.bin"), bytes);
    EXPECT_TRUE(ann->WaitFor("OnFileDone", {{"id", id}, {"direction", "upload"}, {"nick", "bob"}}, 10000))
        << Transcripts();
    // With a timeout of 0 there is no more waiting: progress up to the full size must already have
    // been reported.
    EXPECT_TRUE(bob->WaitFor("OnFileProgress", {{"id", id}, {"done", std::to_string(bytes.size())}}, 0));
    // The offer's message is not printed as a message: its text carries
    // the token, which no line shows.
    for (const PeerProcess* peer : {ann.get(), bob.get()})
        for (const OutputLine& line : peer->Lines()) {
            EXPECT_NE(line.word, "OnPrivateMessage") << line.raw;
            EXPECT_EQ(line.raw.find("kelvo-file"), std::string::npos) << line.raw;
        }
    // Accepted once; a second accept is refused.
    bob->Send("accept " + id);
    EXPECT_TRUE(bob->WaitFor("error", {{"command", "accept"}})) << Transcripts();
}

TEST_F(PeerFiles, a_declined_offer_fails_at_the_sender_and_bad_commands_say_why) {
    outbox.Write("no.txt", "no thanks");
    ann->Send("send bob " + outbox.File("no.txt"));
    ASSERT_TRUE(bob->WaitFor("OnFileOffer", {{"name", "no.txt"}}, 10000)) << Transcripts();
    const std::string id = Last(*bob, "OnFileOffer")["id"];
    bob->Send("decline " + id);
    // The decline has to travel back to ann, whose upload ends with a reason that names the other
    // side.
    EXPECT_TRUE(ann->WaitFor("OnFileFailed", {{"id", id}, {"direction", "upload"}, {"reason", "cancelled-by-peer"}},
                             10000))
        << Transcripts();

    // An unknown nick is refused as a command error, while an unreadable file, below, is reported
    // as a failed upload.
    ann->Send("send nobody " + outbox.File("no.txt"));
    EXPECT_TRUE(ann->WaitFor("error", {{"command", "send"}, {"reason", "no peer with that nick"}})) << Transcripts();
    ann->Send("send bob " + outbox.File("missing.txt"));
    EXPECT_TRUE(ann->WaitFor("OnFileFailed", {{"direction", "upload"}, {"reason", "unreadable"}})) << Transcripts();
    // An id that belongs to no offer.
    bob->Send("accept 0123456789abcdef");
    EXPECT_TRUE(bob->WaitFor("error", {{"command", "accept"}})) << Transcripts();
}

TEST_F(PeerFiles, an_offer_the_sender_withdraws_is_withdrawn_at_the_receiver_at_once) {
    outbox.Write("draft.txt", "not yet");
    ann->Send("send bob " + outbox.File("draft.txt"));
    ASSERT_TRUE(bob->WaitFor("OnFileOffer", {{"name", "draft.txt"}}, 10000)) << Transcripts();
    const std::string id = Last(*bob, "OnFileOffer")["id"];
    ann->Send("cancel " + id);
    // The withdrawal comes as a message of its own, not as a failed pull.
    ASSERT_TRUE(bob->WaitFor("OnFileWithdrawn", {{"id", id}, {"address", TestLan::HostAddress(0)}, {"nick", "ann"}},
                             10000))
        << Transcripts();
    // The reason is plain "cancelled" when the sender ends it, as opposed to "cancelled-by-peer"
    // after a decline.
    EXPECT_TRUE(ann->WaitFor("OnFileFailed", {{"id", id}, {"direction", "upload"}, {"reason", "cancelled"}}, 10000))
        << Transcripts();
    // Bob has already seen the withdrawal, so this accept cannot race with it and has to be
    // refused.
    bob->Send("accept " + id + " " + inbox.Path());
    EXPECT_TRUE(bob->WaitFor("error", {{"command", "accept"}})) << Transcripts();
    // Neither the offer nor the withdrawal may show up as a private message in bob's output.
    for (const OutputLine& line : bob->Lines()) {
        EXPECT_NE(line.word, "OnPrivateMessage") << line.raw;
        EXPECT_EQ(line.raw.find("kelvo-file"), std::string::npos) << line.raw;
    }
}

} // namespace
} // namespace kelvo
