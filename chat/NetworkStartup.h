#pragma once
// The network start-up: everything the engine is given before the user is
// announced, in the order other peers see it on the wire (nick change from
// the empty nick, status, status again, announce).
//
// The caller creates the engine on port kKelvoPort, reads the settings
// (section Main and Topics of chat.ini) and hands in the values it read;
// a value that is absent from the file is left empty here and the start-up
// applies its default. Catalogue texts come in from the caller too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/AddressPick.h"

namespace kelvo {

class Clock;
class NetworkWatch;
class TKelvo;

// Every copy talks on this port; there is no setting for it.
constexpr uint16_t kKelvoPort = 8177;

// " Kelvo " and the build's version: what peers get in the info answer.
std::string KelvoVersionText();

// One channel's topic as saved in section Topics (keys c_time, c_ip,
// c_uname and c itself).
struct TopicSetting {
    std::string Channel;
    std::optional<uint32_t> Time;  // default: now - 999999999
    std::string SetterAddress;     // c_ip
    std::string SetterNick;        // c_uname
    std::optional<std::string> Text; // default: the catalogue text "Wellcom"
};

struct NetworkSettings {
    std::optional<std::string> MyName; // default: the login name
    std::optional<std::string> About;  // default: the catalogue text "About"
    std::vector<TopicSetting> Topics;  // one per channel, in channel-list order
    std::string MyIP;
    std::string Broadcast = "255.255.255.255";
    std::string MyState = "1";
    std::string MyStateDescr = " ";
};

struct NetworkTexts {
    // The catalogue text "About" formatted with the computer name and the
    // user name.
    std::function<std::string(const std::string& computer, const std::string& user)> About;
    std::string Wellcom;
};

struct NetworkStartupResult {
    char ChosenStatus = '1';
    std::string ChosenStatusDescr;
};

class NetworkStartup {
public:
    NetworkStartup(TKelvo& engine, const Clock& clock, InterfaceListProvider interfaces,
                   NetworkWatch& watch);

    // Replaceable for tests; the real names by default.
    std::function<std::string()> UserName;
    std::function<std::string()> ComputerName;

    // Runs the start-up on a freshly created engine. wireEvents fills the
    // engine's event slots and the peer table's OnUsersChanged; the gap
    // repair wiring (OnGap to RequestResend) is done here.
    NetworkStartupResult Run(const NetworkSettings& settings, const NetworkTexts& texts,
                             const std::function<void(TKelvo&)>& wireEvents);

private:
    void ChooseAddresses(const NetworkSettings& settings);
    void AddTopics(const NetworkSettings& settings, const NetworkTexts& texts);

    TKelvo& engine_;
    const Clock& clock_;
    InterfaceListProvider interfaces_;
    NetworkWatch& watch_;
};

// "/n" in a saved self-description stands for a line break.
std::string ExpandLineBreaks(const std::string& text);

} // namespace kelvo
