#pragma once
// Peers on the simulated LAN started the way the program starts them:
// nick change from the empty nick, a topic record per channel, status
// twice, announce; gaps wired to resend requests.

#include <string>
#include <vector>

#include "sim_lan.h"

namespace kelvo::sim {

inline void StartPeer(SimHost& host, const std::string& nick,
                      const std::vector<std::string>& channels = {"Main", "Cs", "Quake", "StarCraft"}) {
    TKelvo& e = host.Engine();
    e.VersionText = " Kelvo test";
    e.OwnAddress = host.Address();
    e.BroadcastAddress = "192.0.2.255";
    e.SetNick(nick);
    const uint32_t longAgo = UnixSeconds(host.LocalMillis()) - 999999999u;
    for (const auto& c : channels) e.AddTopic(c, "welcome to " + c, longAgo, "", "");
    e.SetStatus('1');
    e.Users.OnGap = [&e](int position, uint16_t code, uint16_t first, uint16_t last) {
        e.RequestResend(position, code, first, last);
    };
    e.SetStatus('1');
    e.Announce();
}

} // namespace kelvo::sim
