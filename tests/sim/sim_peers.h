#pragma once
// Peers on the simulated LAN started the way the program starts them:
// nick change from the empty nick, a topic record per channel, status
// twice, announce; gaps repaired by resend requests.

#include <string>
#include <vector>

#include "sim_lan.h"

namespace kelvo::sim {

inline void StartPeer(SimHost& host, const std::string& nick,
                      const std::vector<std::string>& channels = {"Main", "Cs", "Quake", "StarCraft"}) {
    ProtocolEngine& e = host.Engine();
    e.SetVersionText(" Kelvo test");
    e.SetOwnAddress(host.Address());
    e.SetBroadcastAddress("192.0.2.255");
    e.SetNick(nick);
    const uint32_t longAgo = UnixSeconds(host.LocalMillis()) - 999999999u;
    for (const auto& c : channels) e.AddTopic(c, "welcome to " + c, longAgo, "", "", host.Now());
    e.SetStatus(PeerStatus::Active);
    e.SetStatus(PeerStatus::Active);
    e.Announce(host.Now());
}

} // namespace kelvo::sim
