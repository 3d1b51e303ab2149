/*
 * Sends real datagrams through the kernel from one UdpSendSocket to one or two UdpReceiveSockets
 * and checks what their handlers get. A test opens a receiver with a handler, sends, and then has
 * to run the Qt events or call ReadPending, because the datagrams wait in the socket until then.
 * To show that something did not arrive, a test sends a later marker or keeps the events running a
 * while longer. The tests share one port and address, and the fixture skips them where the private
 * network cannot be entered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/UdpReceiveSocket.h"
#include "platform/UdpSendSocket.h"
#include "private_network.h"
#include "qt_app.h"

namespace kelvo {
namespace {

constexpr uint16_t kPort = 8177;

struct Received {
    std::string bytes;
    std::string source;
};

class UdpSockets : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once, so the app is not set up, and the test body does not
    // run either.
    void SetUp() override {
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
    }

    // The handler keeps a reference to the vector, which must therefore outlive the last call. The
    // bytes come as a view that owns nothing, hence the copy into a string.
    UdpReceiveSocket::Handler Collect(std::vector<Received>& into) {
        return [&into](std::string_view bytes, const std::string& source) {
            into.push_back({std::string(bytes), source});
        };
    }

    UdpSendSocket sender;
};

TEST_F(UdpSockets, unicast_arrives_with_its_source_as_dotted_text) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    // The length is given because the text holds zero bytes: 5 + 4 + 5 + 6 = 20. The literal is
    // split because "\x01" followed directly by "a" would be read as one longer hex escape.
    const std::string datagram("K\x00\x0E\x00\x01" "ann\0Main\0hello\0", 20);
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, datagram));
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].bytes, datagram);
    EXPECT_EQ(got[0].source, "192.0.2.1");
}

TEST_F(UdpSockets, reads_at_most_2048_bytes_of_a_datagram) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    std::string big(3000, 'x');
    // A repeating alphabet instead of one letter, so that a read starting at the wrong offset
    // would show as well as a wrong length.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, big));
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "after"));
    ASSERT_TRUE(testing::RunEventsUntil([&] { return got.size() >= 2; }));
    EXPECT_EQ(got[0].bytes, big.substr(0, 2048));
    EXPECT_EQ(got[1].bytes, "after"); // the cut-off rest does not spill into the next read
}

TEST_F(UdpSockets, broadcast_reaches_every_listener_on_the_port_and_the_sender) {
    UdpReceiveSocket first, second;
    std::vector<Received> gotFirst, gotSecond;
    ASSERT_TRUE(first.Open(kPort, Collect(gotFirst)));
    ASSERT_TRUE(second.Open(kPort, Collect(gotSecond)));
    ASSERT_TRUE(sender.Send("255.255.255.255", kPort, "to all"));
    // Each socket becomes readable on its own, so waiting for one alone could end before the other
    // has its copy.
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !gotFirst.empty() && !gotSecond.empty(); }));
    EXPECT_EQ(gotFirst[0].bytes, "to all");
    EXPECT_EQ(gotSecond[0].bytes, "to all");
    EXPECT_EQ(gotFirst[0].source, "192.0.2.1");
}

TEST_F(UdpSockets, a_text_that_is_not_a_dotted_address_is_a_failed_send) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    // Some of these pass with looser parsers: inet_aton takes "192.0.2" as three parts and "0x7f"
    // as a hex number. Here four plain decimal parts up to 255, with nothing around them, are
    // required.
    for (const char* bad : {"", "localhost", "192.0.2", "192.0.2.1.5", "192.0.2.256", " 192.0.2.1",
                            "192.0.2.1 ", "0x7f.0.0.1", "192.0.2.1;rm"}) {
        EXPECT_FALSE(sender.Send(bad, kPort, "x")) << '"' << bad << '"';
    }
    // If a refused send had put its "x" on the wire, it would have been queued before the marker
    // and would show up as an extra or first entry.
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "marker"));
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "marker");
}

TEST_F(UdpSockets, a_closed_receiver_hears_nothing_and_can_open_again) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    receiver.Close();
    EXPECT_FALSE(receiver.IsOpen());
    // No receiver is open on the port now, so this datagram has nowhere to wait. The send itself
    // still succeeds, as UDP does not tell the sender.
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "lost"));
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "heard"));
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !got.empty(); }));
    // The condition never holds, so the events keep running until the limit; a late "lost" would
    // then be counted below.
    testing::RunEventsUntil([] { return false; }, 100);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "heard");
}

TEST_F(UdpSockets, handler_may_close_the_socket_while_datagrams_wait) {
    UdpReceiveSocket receiver;
    int calls = 0;
    ASSERT_TRUE(receiver.Open(kPort, [&](std::string_view, const std::string&) {
        ++calls;
        receiver.Close();
    }));
    // All three are queued before any event runs, so two are still waiting when the first call
    // closes the socket.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "x"));
    ASSERT_TRUE(testing::RunEventsUntil([&] { return calls > 0; }));
    testing::RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
}

// A burst waits in the socket's buffer and comes out in order, a bounded
// share per drain, each drain ending its batch once after its datagrams.
TEST_F(UdpSockets, a_burst_is_drained_in_order_in_bounded_batches_each_ended_once) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    std::vector<size_t> endsAfter;  // how many had arrived at each batch end
    ASSERT_TRUE(receiver.Open(kPort, Collect(got), [&] { endsAfter.push_back(got.size()); }));
    // One full drain plus half a batch, so the first drain stops at its limit and the second one
    // runs out of datagrams.
    const int burst = UdpReceiveSocket::kReadsPerWakeUp + UdpReceiveSocket::kBatch / 2;
    for (int i = 0; i < burst; ++i) ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "line " + std::to_string(i)));

    // Called directly, without the event loop, to see exactly one drain and the count it returns.
    EXPECT_EQ(receiver.ReadPending(), UdpReceiveSocket::kReadsPerWakeUp);
    EXPECT_EQ(endsAfter, std::vector<size_t>{static_cast<size_t>(UdpReceiveSocket::kReadsPerWakeUp)});
    ASSERT_TRUE(testing::RunEventsUntil([&] { return got.size() >= static_cast<size_t>(burst); }));
    ASSERT_EQ(got.size(), static_cast<size_t>(burst)) << "none dropped";
    for (int i = 0; i < burst; ++i) EXPECT_EQ(got[static_cast<size_t>(i)].bytes, "line " + std::to_string(i));
    // The second entry equals the whole burst, which shows that the rest came in a single drain.
    // The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(endsAfter, (std::vector<size_t>{static_cast<size_t>(UdpReceiveSocket::kReadsPerWakeUp),
                                              static_cast<size_t>(burst)}));
    EXPECT_EQ(receiver.ReadPending(), 0);
    EXPECT_EQ(endsAfter.size(), 2u) << "an empty drain ends no batch";
}

TEST_F(UdpSockets, the_receive_buffer_is_as_large_as_the_kernel_allows) {
    UdpReceiveSocket receiver;
    std::vector<Received> got;
    ASSERT_TRUE(receiver.Open(kPort, Collect(got)));
    long rmemMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    if (rmemMax <= 0) GTEST_SKIP() << "net.core.rmem_max not readable here";
    // The kernel doubles the request for its bookkeeping and reports that.
    const long expected = 2 * std::min<long>(UdpReceiveSocket::kReceiveBufferRequest, rmemMax);
    EXPECT_EQ(receiver.ReceiveBufferBytes(), expected);
    receiver.Close();
    EXPECT_EQ(receiver.ReceiveBufferBytes(), 0);
}

TEST_F(UdpSockets, a_handler_that_closes_the_socket_still_gets_its_batch_ended) {
    UdpReceiveSocket receiver;
    int calls = 0, ends = 0;
    ASSERT_TRUE(receiver.Open(
        kPort,
        [&](std::string_view, const std::string&) {
            ++calls;
            receiver.Close();
        },
        [&] { ++ends; }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.Send("192.0.2.1", kPort, "x"));
    // Waits for the end of the batch, not for the datagram, since the end comes after the handler
    // has already closed the socket.
    ASSERT_TRUE(testing::RunEventsUntil([&] { return ends > 0; }));
    testing::RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ends, 1);
}

} // namespace
} // namespace kelvo
