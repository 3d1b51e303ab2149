#pragma once
// The network start-up: everything the engine is given before the user is
// announced, in the order other peers see it on the wire (nick change from
// the empty nick, status, status again, announce).
//
// The settings come as chat.ini's model with every default already
// applied (ReadSettings), so the defaults live in one place.

#include <cstdint>
#include <functional>
#include <string>

#include "chat/AddressPick.h"
#include "net/PeerStatus.h"
#include "net/Ports.h"

namespace kelvo {

class NetworkWatch;
class ProtocolEngine;
struct ChatSettings;

// Every copy talks on this port; there is no setting for it.
constexpr uint16_t kKelvoPort = 8177;

// " Kelvo " and the build's version: what peers get in the info answer.
std::string KelvoVersionText();

struct NetworkStartupResult {
    PeerStatus ChosenStatus = PeerStatus::Active;
    std::string ChosenStatusText;
};

class NetworkStartup {
public:
    NetworkStartup(ProtocolEngine& engine, InterfaceListProvider interfaces, NetworkWatch& watch);

    // Runs the start-up on a freshly created engine at `now`: addresses,
    // nick, self-description, topic records, status twice and the announce.
    NetworkStartupResult Run(const ChatSettings& settings, Instant now);

private:
    void ChooseAddresses(const ChatSettings& settings);

    ProtocolEngine& engine_;
    InterfaceListProvider interfaces_;
    Instant now_;
    NetworkWatch& watch_;
};

} // namespace kelvo
