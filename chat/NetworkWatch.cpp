#include "chat/NetworkWatch.h"

#include "chat/NeighbourList.h"
#include "net/ProtocolEngine.h"

namespace kelvo {

namespace {
const char* const kLoopback = "127.0.0.1";
const char* const kErrorColour = "#^FF0000";
} // namespace

NetworkWatch::NetworkWatch(ProtocolEngine& engine, InterfaceListProvider interfaces, std::function<Instant()> now)
    : engine_(engine), interfaces_(std::move(interfaces)), now_(std::move(now)) {}

void NetworkWatch::SetWatching(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (OnWatchingChanged) OnWatchingChanged(on);
}

void NetworkWatch::CheckNetwork() {
    const std::string list = interfaces_ ? interfaces_() : std::string();
    // The address we had comes first, so a host with several interfaces
    // keeps its identity when the same one comes back.
    std::string address = PickOwnAddress(list, engine_.OwnAddress());
    if (address == kLoopback) address = PickOwnAddress(list);

    if (address != kLoopback) {
        // The broadcast address is not chosen again: it stays what the
        // start-up found.
        engine_.SetOwnAddress(address);
        engine_.SetLocalNetworks(InterfaceSubnets(list));
        engine_.SetNetwork(true, now_());
        engine_.SendNickList();
        if (ConsoleAdd) ConsoleAdd(kErrorColour + ChatOnText);
        SetWatching(false);
    } else {
        engine_.SetNetwork(false, now_());
        if (ConsoleAdd) ConsoleAdd(kErrorColour + ChatOffText);
    }
    if (ActivateConsole) ActivateConsole();
}

} // namespace kelvo
