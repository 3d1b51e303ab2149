#include "chat/NetworkStartup.h"

#include "chat/NetworkWatch.h"
#include "chat/Settings.h"
#include "net/ukelvo.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "0"
#endif

namespace kelvo {

namespace {
const char* const kLoopback = "127.0.0.1";
} // namespace

std::string KelvoVersionText() { return std::string(" Kelvo ") + KELVO_VERSION; }

NetworkStartup::NetworkStartup(TKelvo& engine, InterfaceListProvider interfaces, NetworkWatch& watch)
    : engine_(engine), interfaces_(std::move(interfaces)), watch_(watch) {}

void NetworkStartup::ChooseAddresses(const ChatSettings& settings) {
    const std::string list = interfaces_ ? interfaces_() : std::string();
    const std::string found = PickOwnAddress(list);
    if (found == kLoopback) {
        // Nothing but the loopback: stay deaf and let the watch look for a
        // network. The broadcast address stays empty, which still sends
        // broadcasts to 255.255.255.255.
        engine_.SetNetwork(false);
        watch_.SetWatching(true);
        return;
    }
    const bool myIpIsOurs =
        !settings.MyIP.empty() && PickOwnAddress(list, settings.MyIP) == settings.MyIP;
    engine_.OwnAddress = myIpIsOurs ? settings.MyIP : found;
    // The broadcast address is the first usable interface's, also when
    // MyIP chose another one.
    std::string broadcast = PickBroadcastAddress(list, found);
    engine_.BroadcastAddress = broadcast.empty() ? settings.Broadcast : broadcast;
}

NetworkStartupResult NetworkStartup::Run(const ChatSettings& settings,
                                         const std::function<void(TKelvo&)>& wireEvents) {
    if (engine_.VersionText.empty()) engine_.VersionText = KelvoVersionText();
    ChooseAddresses(settings);

    engine_.SetNick(settings.MyName);
    engine_.AboutText = settings.About;
    for (const TopicSetting& topic : settings.Topics)
        engine_.AddTopic(topic.Channel, topic.TopicText, topic.TopicTime, topic.SetterAddress, topic.SetterNick);

    engine_.StatusDescr = settings.MyStateDescr;
    engine_.SetStatus(settings.MyState);
    NetworkStartupResult result;
    result.ChosenStatus = engine_.OwnStatus();
    result.ChosenStatusDescr = engine_.StatusDescr;

    TKelvo* engine = &engine_;
    engine_.Users.OnGap = [engine](int position, uint16_t code, uint16_t first, uint16_t last) {
        engine->RequestResend(position, code, first, last);
    };
    if (wireEvents) wireEvents(engine_);

    engine_.SetStatus(result.ChosenStatus);
    engine_.Announce();
    return result;
}

} // namespace kelvo
