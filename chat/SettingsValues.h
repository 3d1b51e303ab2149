#pragma once
// How each type of chat.ini value is written and read.
//
//   integer          decimal digits; read as decimal, or hexadecimal after
//                    "0x", "0X" or "$" (a sign may come first); anything else
//                    gives the default
//   flag             "1" or "0"; read as an integer, not 0 means true
//   multi-line text  every line break written as "/n"; every "/n", letter
//                    case ignored, read back as CR LF
//   colour           six upper-case hexadecimal digits of the colour value
//                    0x00BBGGRR (blue first); read as a hexadecimal number
//   Unix time        decimal seconds since 1970-01-01 00:00 of the local clock

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

namespace kelvo {

std::optional<std::int32_t> ParseIniInteger(std::string_view text);
std::int32_t ReadIniInteger(const IniDocument& ini, std::string_view section, std::string_view key,
                            std::int32_t fallback);
bool ReadIniFlag(const IniDocument& ini, std::string_view section, std::string_view key, bool fallback);
std::uint32_t ReadIniUnixTime(const IniDocument& ini, std::string_view section, std::string_view key,
                              std::uint32_t fallback);

inline std::string IniFlag(bool on) { return on ? "1" : "0"; }

// Every CR LF, and a lone CR or LF as well, becomes `with`.
std::string ReplaceLineBreaks(std::string_view text, std::string_view with);
// Every line break becomes "/n".
std::string MultiLineToIni(std::string_view text);
std::string MultiLineFromIni(std::string_view value);

std::string ColorToIni(std::uint32_t color);
// Empty when the text is not a hexadecimal number of at most eight digits.
std::optional<std::uint32_t> ParseIniColor(std::string_view text);

} // namespace kelvo
