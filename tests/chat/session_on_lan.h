#pragma once
// A chat session started on the simulated LAN the way the program starts
// one: chat.ini's defaults for a user of that login name, at the LAN's
// time, then the start-up's datagrams given time to settle.

#include <string>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "sim_lan.h"

namespace kelvo {

inline void StartOnLan(ChatSession& session, sim::SimLan& lan, const MessageCatalogue& catalogue,
                       const std::string& loginName, int settleMs) {
    SettingsInputs inputs;
    inputs.LocalUserName = loginName;
    inputs.Catalogue = &catalogue;
    inputs.Now = UnixSeconds(lan.Now());
    session.CreateEngine();
    session.Start(ReadSettings(IniDocument(), inputs), catalogue);
    lan.RunFor(settleMs);
}

} // namespace kelvo
