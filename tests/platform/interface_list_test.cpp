/*
 * Checks how a getifaddrs chain becomes interface records and then text. FakeIfaddrs builds the
 * chain in memory, InterfaceRecordsFrom reads it from its head, and FormatInterfaceList turns the
 * records into the text compared here. The last test goes through ListInterfaces instead, inside a
 * private network namespace whose addresses are known in advance.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <deque>

#include "platform/InterfaceListText.h"
#include "platform/InterfaceList.h"
#include "private_network.h"

namespace kelvo {
namespace {

// A hand-made getifaddrs chain.
class FakeIfaddrs {
public:
    void AddIpv4(const char* name, unsigned flags, const char* address, const char* mask,
                 const char* broadOrDest) {
        ifaddrs& e = Next(name, flags);
        e.ifa_addr = Ipv4(address);
        e.ifa_netmask = Ipv4(mask);
        // ifa_ifu is a union: the same pointer is a broadcast address or a point-to-point peer,
        // and only the entry's flags tell which.
        e.ifa_ifu.ifu_broadaddr = broadOrDest ? Ipv4(broadOrDest) : nullptr;
    }
    void AddIpv6(const char* name, unsigned flags) {
        ifaddrs& e = Next(name, flags);
        sockaddr_in6& a = v6_.emplace_back();
        a.sin6_family = AF_INET6;
        e.ifa_addr = reinterpret_cast<sockaddr*>(&a);
    }
    void AddWithoutAddress(const char* name, unsigned flags) { Next(name, flags); }
    const ifaddrs* Head() const { return entries_.empty() ? nullptr : &entries_.front(); }

private:
    // Links the new entry behind the previous one. emplace_back zeroes it, so its ifa_next stays
    // null and ends the chain until another entry follows. The name is not copied and must outlive
    // the list, as string literals do.
    ifaddrs& Next(const char* name, unsigned flags) {
        ifaddrs& e = entries_.emplace_back();
        e.ifa_name = const_cast<char*>(name);
        e.ifa_flags = flags;
        if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &e;
        return e;
    }
    sockaddr* Ipv4(const char* text) {
        sockaddr_in& a = v4_.emplace_back();
        a.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a.sin_addr);
        return reinterpret_cast<sockaddr*>(&a);
    }
    // Deques, because the chain holds raw pointers into them: growing at the end leaves existing
    // elements in place, where a vector could move them.
    std::deque<ifaddrs> entries_;
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
};

TEST(InterfaceRecords, keeps_ipv4_entries_in_system_order_with_their_flags) {
    FakeIfaddrs list;
    // An entry may have a null ifa_addr. It and the IPv6 entry take no number, so lo is 0 and the
    // IPv4 entry of eth0 is 1.
    list.AddWithoutAddress("tun9", IFF_UP);
    list.AddIpv4("lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, "127.0.0.1", "255.0.0.0", nullptr);
    list.AddIpv6("eth0", IFF_UP | IFF_BROADCAST);
    list.AddIpv4("eth0", IFF_UP | IFF_BROADCAST | IFF_MULTICAST, "192.168.1.10", "255.255.255.0",
                 "192.168.1.255");
    list.AddIpv4("ppp0", IFF_UP | IFF_POINTOPOINT, "10.8.0.2", "255.255.255.255", "10.8.0.1");
    // Without IFF_UP the interface is still listed, with IfUP3=0.
    list.AddIpv4("eth1", IFF_BROADCAST, "192.0.2.5", "255.255.255.0", "192.0.2.255");

    const std::string text = FormatInterfaceList(InterfaceRecordsFrom(list.Head()));
    EXPECT_EQ(text,
              "IP0=127.0.0.1\n\rMask0=255.0.0.0\n\rBroadcast0=0.0.0.0\n\rIfUP0=1\n\rBroadcasts0=0\n\rType0=LOOPBACK\n\r"
              "IP1=192.168.1.10\n\rMask1=255.255.255.0\n\rBroadcast1=192.168.1.255\n\rIfUP1=1\n\rBroadcasts1=1\n\rType1=NORMAL\n\r"
              // A point-to-point interface's peer address is not its broadcast.
              "IP2=10.8.0.2\n\rMask2=255.255.255.255\n\rBroadcast2=0.0.0.0\n\rIfUP2=1\n\rBroadcasts2=0\n\rType2=POINTTOPOINT\n\r"
              "IP3=192.0.2.5\n\rMask3=255.255.255.0\n\rBroadcast3=192.0.2.255\n\rIfUP3=0\n\rBroadcasts3=1\n\rType3=NORMAL\n\r");
}

TEST(InterfaceRecords, empty_list_gives_empty_text) {
    EXPECT_TRUE(InterfaceRecordsFrom(nullptr).empty());
    FakeIfaddrs onlyIpv6;
    onlyIpv6.AddIpv6("eth0", IFF_UP);
    EXPECT_EQ(FormatInterfaceList(InterfaceRecordsFrom(onlyIpv6.Head())), "");
}

TEST(InterfaceRecords, list_of_a_real_host_reads_loopback_and_its_veth) {
    std::string why;
    if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    EXPECT_EQ(ListInterfaces(),
              "IP0=127.0.0.1\n\rMask0=255.0.0.0\n\rBroadcast0=0.0.0.0\n\rIfUP0=1\n\rBroadcasts0=0\n\rType0=LOOPBACK\n\r"
              "IP1=192.0.2.1\n\rMask1=255.255.255.0\n\rBroadcast1=192.0.2.255\n\rIfUP1=1\n\rBroadcasts1=1\n\rType1=NORMAL\n\r");
}

} // namespace
} // namespace kelvo
