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

namespace kelvo {

class NetworkWatch;
class TKelvo;
struct ChatSettings;

// Every copy talks on this port; there is no setting for it.
constexpr uint16_t kKelvoPort = 8177;

// " Kelvo " and the build's version: what peers get in the info answer.
std::string KelvoVersionText();

struct NetworkStartupResult {
    char ChosenStatus = '1';
    std::string ChosenStatusDescr;
};

class NetworkStartup {
public:
    NetworkStartup(TKelvo& engine, InterfaceListProvider interfaces, NetworkWatch& watch);

    // Runs the start-up on a freshly created engine: addresses, nick,
    // self-description, topic records, status, the event wiring, status
    // again and the announce. wireEvents fills the engine's event slots
    // and the peer table's OnUsersChanged; the gap repair wiring (OnGap to
    // RequestResend) is done here.
    NetworkStartupResult Run(const ChatSettings& settings, const std::function<void(TKelvo&)>& wireEvents);

private:
    void ChooseAddresses(const ChatSettings& settings);

    TKelvo& engine_;
    InterfaceListProvider interfaces_;
    NetworkWatch& watch_;
};

} // namespace kelvo
