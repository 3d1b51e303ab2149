#include "chat/NetworkStartup.h"

#include "chat/LocalNames.h"
#include "chat/NetworkWatch.h"
#include "net/ukelvo.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "0"
#endif

namespace kelvo {

namespace {
const char* const kLoopback = "127.0.0.1";
// A default topic time far in the past, so any topic from the network wins.
constexpr uint32_t kDefaultTopicAge = 999999999;
} // namespace

std::string KelvoVersionText() { return std::string(" Kelvo ") + KELVO_VERSION; }

std::string ExpandLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

NetworkStartup::NetworkStartup(TKelvo& engine, const Clock& clock, InterfaceListProvider interfaces,
                               NetworkWatch& watch)
    : UserName(LocalUserName),
      ComputerName(LocalComputerName),
      engine_(engine),
      clock_(clock),
      interfaces_(std::move(interfaces)),
      watch_(watch) {}

void NetworkStartup::ChooseAddresses(const NetworkSettings& settings) {
    const std::string list = interfaces_ ? interfaces_() : std::string();
    const std::string found = PickOwnAddress(list);
    if (found == kLoopback) {
        // Nothing but the loopback: stay deaf and let the watch look for a
        // network. The broadcast address stays empty, which still sends
        // broadcasts to 255.255.255.255.
        engine_.SetNetwork(false);
        watch_.SetTimer1(true);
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

void NetworkStartup::AddTopics(const NetworkSettings& settings, const NetworkTexts& texts) {
    const uint32_t now = UnixSeconds(clock_.LocalMillis());
    for (const TopicSetting& topic : settings.Topics) {
        engine_.AddTopic(topic.Channel, topic.Text.value_or(texts.Wellcom),
                         topic.Time.value_or(now - kDefaultTopicAge), topic.SetterAddress,
                         topic.SetterNick);
    }
}

NetworkStartupResult NetworkStartup::Run(const NetworkSettings& settings, const NetworkTexts& texts,
                                         const std::function<void(TKelvo&)>& wireEvents) {
    engine_.VersionText = KelvoVersionText();
    ChooseAddresses(settings);

    engine_.SetNick(settings.MyName ? *settings.MyName : UserName());

    std::string about;
    if (settings.About) about = *settings.About;
    else if (texts.About) about = texts.About(ComputerName(), UserName());
    engine_.AboutText = ExpandLineBreaks(about);

    AddTopics(settings, texts);

    engine_.StatusDescr = settings.MyStateDescr;
    engine_.SetStatus(settings.MyState.empty() ? '1' : settings.MyState[0]);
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
