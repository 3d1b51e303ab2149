/*
 * Builds fixed inputs, so that defaults such as names and topic times come out as known values.
 */
#pragma once
// A catalogue and start-up inputs for reading chat.ini in tests.

#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"

namespace kelvo {

inline MessageCatalogue TestCatalogue() {
    return MessageCatalogue(IniDocument::Parse(
        "[Project_Messages]\r\n"
        "About=Computer: %s/nUser: %s\r\n"
        "Wellcom=Welcome!\r\n"
        "StateDND=Busy\r\n"
        "StateOffline=Away\r\n"));
}

constexpr std::uint32_t kNow = 1700000000;

inline SettingsInputs TestInputs(const MessageCatalogue& catalogue) {
    SettingsInputs in;
    in.LocalUserName = "bob";
    in.LocalComputerName = "PC1";
    // Only the address is kept, so the catalogue must outlive the returned inputs.
    in.Catalogue = &catalogue;
    in.Now = kNow;
    return in;
}

} // namespace kelvo
