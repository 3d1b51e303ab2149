/*
 * Reads the update server and public key from the settings document and tests whether each has a
 * usable form. Reading and testing are separate: values come back unchecked, so a caller must run
 * both tests before using them. The tests look at the text alone and contact nothing.
 */
#include "update/UpdateSettings.h"

#include <algorithm>

namespace kelvo {
namespace {

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHexOrColonOrDot(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

bool IsPort(std::string_view text) {
    // Five digits at most keep the value within 99999, so stoi cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    int port = std::stoi(std::string(text));
    return port >= 1 && port <= 65535;
}

bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253 || !IsAsciiAlnum(host.front())) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '-'; });
}

} // namespace

UpdateSettings ReadUpdateSettings(const IniDocument& chatIni) {
    UpdateSettings s;
    // The field's own default is passed as the fallback for an absent value.
    s.Server = chatIni.ReadString(kUpdateSection, "Server", s.Server);
    s.PublicKey = chatIni.ReadString(kUpdateSection, "PublicKey", s.PublicKey);
    return s;
}

bool IsUsableUpdateServer(std::string_view server) {
    std::string_view host = server;
    std::string_view port;
    if (!server.empty() && server.front() == '[') {
        std::size_t close = server.find(']');
        // A bracket at index 1 means "[]", an empty address. For "[::1]:21" close is 4, the
        // address is "::1" and the rest ":21".
        if (close == std::string_view::npos || close < 2) return false;
        std::string_view address = server.substr(1, close - 1);
        if (!std::all_of(address.begin(), address.end(), IsHexOrColonOrDot)) return false;
        std::string_view rest = server.substr(close + 1);
        if (rest.empty()) return true;
        return rest.front() == ':' && IsPort(rest.substr(1));
    }
    // Splitting at the first colon turns away IPv6 without brackets: "::1" leaves ":1" as the
    // port, which is not all digits.
    std::size_t colon = server.find(':');
    if (colon != std::string_view::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
        if (!IsPort(port)) return false;
    }
    return IsHostName(host);
}

bool IsUsableUpdateKey(std::string_view key) {
    constexpr std::string_view kEd25519Prefix = "MCowBQYDK2VwAyEA";
    // A 12-byte header, the 16 prefix characters, and a 32-byte key make 44 bytes, hence 60 base64
    // characters with one '=' at the end.
    if (key.size() != 60 || key.substr(0, kEd25519Prefix.size()) != kEd25519Prefix || key.back() != '=') return false;
    std::string_view body = key.substr(0, 59);
    return std::all_of(body.begin(), body.end(), [](char c) { return IsAsciiAlnum(c) || c == '+' || c == '/'; });
}

} // namespace kelvo
