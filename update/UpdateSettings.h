#pragma once
// The update's settings, section Update of chat.ini, with their defaults:
//
//   Server     the update server: a host name or address, optionally with
//              ":" and a port ("[" IPv6 "]" likewise); the installer is
//              fetched from it over anonymous FTP. Default: none, so a copy
//              updates itself only from a server its user has named.
//   PublicKey  the Ed25519 public key that must have signed the installer,
//              as the base64 text between the armour lines of its PEM form
//              (60 characters, always beginning "MCowBQYDK2VwAyEA").
//              Default: the project's key.

#include <string>
#include <string_view>

#include "platform/IniDocument.h"

namespace kelvo {

inline constexpr std::string_view kUpdateSection = "Update";
inline constexpr std::string_view kProjectUpdateKey = "MCowBQYDK2VwAyEAAdbi2VWxVJ/CMUjCb6fKF7kCOPsu8aXlxzePkhi6v40=";

struct UpdateSettings {
    std::string Server;
    std::string PublicKey{kProjectUpdateKey};
};

UpdateSettings ReadUpdateSettings(const IniDocument& chatIni);

// Whether the text can go into the server part of an ftp:// URL as it is.
bool IsUsableUpdateServer(std::string_view server);
// Whether the text is the base64 form of an Ed25519 public key.
bool IsUsableUpdateKey(std::string_view key);

} // namespace kelvo
