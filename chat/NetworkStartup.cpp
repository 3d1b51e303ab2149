#include "chat/NetworkStartup.h"

#include "chat/NeighbourList.h"
#include "chat/NetworkWatch.h"
#include "chat/Settings.h"
#include "net/ProtocolEngine.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "0"
#endif

namespace kelvo {

namespace {
const char* const kLoopback = "127.0.0.1";
} // namespace

std::string KelvoVersionText() { return std::string(" Kelvo ") + KELVO_VERSION; }

NetworkStartup::NetworkStartup(ProtocolEngine& engine, InterfaceListProvider interfaces, NetworkWatch& watch)
    : engine_(engine), interfaces_(std::move(interfaces)), watch_(watch) {}

void NetworkStartup::ChooseAddresses(const ChatSettings& settings) {
    const std::string list = interfaces_ ? interfaces_() : std::string();
    const std::string found = PickOwnAddress(list);
    if (found == kLoopback) {
        // Nothing but the loopback: stay deaf and let the watch look for a
        // network. The broadcast address stays empty, which still sends
        // broadcasts to 255.255.255.255.
        engine_.SetNetwork(false, now_);
        watch_.SetWatching(true);
        return;
    }
    const bool myIpIsOurs =
        !settings.MyIP.empty() && PickOwnAddress(list, settings.MyIP) == settings.MyIP;
    engine_.SetOwnAddress(myIpIsOurs ? settings.MyIP : found);
    // The own segment, and beyond it the neighbours the user listed: the
    // only places anything is sent to.
    const std::vector<Subnet> ownSegment = InterfaceSubnets(list);
    engine_.SetLocalNetworks(ownSegment);
    engine_.SetNeighbours(UsableNeighbours(settings.Neighbours, ownSegment));
    // The broadcast address is the first usable interface's, also when
    // MyIP chose another one.
    std::string broadcast = PickBroadcastAddress(list, found);
    engine_.SetBroadcastAddress(broadcast.empty() ? settings.Broadcast : broadcast);
}

NetworkStartupResult NetworkStartup::Run(const ChatSettings& settings, Instant now) {
    now_ = now;
    if (engine_.VersionText().empty()) engine_.SetVersionText(KelvoVersionText());
    ChooseAddresses(settings);

    engine_.SetNick(settings.MyName);
    engine_.SetAboutText(settings.About);
    for (const TopicSetting& topic : settings.Topics)
        engine_.AddTopic(topic.Channel, topic.TopicText, topic.TopicTime, topic.SetterAddress, topic.SetterNick, now);

    engine_.SetStatusText(settings.MyStateDescr);
    engine_.SetStatus(settings.MyState);
    NetworkStartupResult result;
    result.ChosenStatus = engine_.OwnStatus();
    result.ChosenStatusText = engine_.StatusText();
    // Peers that missed the first status hear it again just before the
    // announce.
    engine_.SetStatus(result.ChosenStatus);
    engine_.Announce(now);
    return result;
}

} // namespace kelvo
