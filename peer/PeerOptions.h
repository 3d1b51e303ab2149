#pragma once
// kelvo-peer's command line. Values arrive as UTF-8 and are kept as the
// program's Windows-1251 texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/Settings.h"

namespace kelvo {

struct PeerOptions {
    std::optional<std::string> Nick;  // default: the login name
    std::string Status = "1";
    std::string StatusText = " ";
    std::optional<std::string> About; // as typed, "/n" a line break; default: a text naming computer and user
    std::vector<std::string> Channels = {"Main", "Cs", "Quake", "StarCraft"};
    std::string Language = "russian.lng"; // beside the program
    std::string HistoryFile;              // the conversation history kept here; empty: none
    std::optional<std::uint16_t> FilePort; // default: chat.ini's default FilePort
    std::vector<std::string> Neighbours;   // addresses and subnets beyond a router
    bool Help = false;
};

// False with a message when an option is unknown, lacks its value or has
// a value that cannot be used.
bool ParsePeerOptions(const std::vector<std::string>& args, PeerOptions& options, std::string& error);

std::string PeerHelpText();

// What the peer starts with: the settings of an empty chat.ini, with the
// values its options give. The self-description is written as on the
// command line, "/n" for a line break, as chat.ini keeps it.
ChatSettings PeerStartSettings(const PeerOptions& options, const SettingsInputs& inputs);

} // namespace kelvo
