#pragma once
// The datagram codec: command codes, one table that describes every
// command, and building and splitting the byte layout. Pure functions; the
// engine keeps the running numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// The text fields of a received datagram, in order; the first is always the
// sender's nick.
using Fields = std::vector<std::string>;

inline constexpr uint16_t cmdAnnounce = 13;
inline constexpr uint16_t cmdChatLine = 14;
inline constexpr uint16_t cmdPrivate = 15;
inline constexpr uint16_t cmdMulti = 16;
inline constexpr uint16_t cmdConfirm = 17;
inline constexpr uint16_t cmdExit = 19;
inline constexpr uint16_t cmdResend = 20;
inline constexpr uint16_t cmdNickList = 21;
inline constexpr uint16_t cmdWhoIs = 22;
inline constexpr uint16_t cmdWhoIsReply = 23;
inline constexpr uint16_t cmdNick = 24;
inline constexpr uint16_t cmdTopic = 25;
inline constexpr uint16_t cmdTopicQuery = 26;
inline constexpr uint16_t cmdStatus = 27;
inline constexpr uint16_t cmdInfoRequest = 28;
inline constexpr uint16_t cmdInfo = 29;
inline constexpr uint16_t cmdBell = 30;

inline constexpr unsigned char IdentifierByte = 0x4B; // 'K'
inline constexpr std::size_t HeaderSize = 5;
// A receiver reads at most this much of a datagram, so nothing longer is
// ever sent.
inline constexpr std::size_t MaxSendSize = 2048;
// Longer datagrams are not even looked at.
inline constexpr std::size_t MaxReceiveSize = 8192;
// The longest own nick: an announce still fits with it, the status and an
// empty topic.
inline constexpr std::size_t MaxOwnNickSize = MaxSendSize - HeaderSize - 8 - 4;

// What a command needs before its receiver action runs: at least
// `minFields` fields, and field `nonEmptyField` (1-based; 0 for none) not
// empty.
struct FieldRule {
    std::size_t minFields = 0;
    std::size_t nonEmptyField = 0;
    std::size_t readFields = 0; // how many fields the receiver action reads
};

class ProtocolEngine;
struct ReceivedDatagram;

// One line of the command table: everything the sender and the receiver do
// by the code alone.
struct CommandRow {
    uint16_t code = 0;
    const char* name = "";
    std::size_t numericSize = 0; // bytes between the header and the fields
    FieldRule fields;
    bool keptForResend = false;       // kept in the history of sent datagrams
    bool awaitsConfirmation = false;  // sent again until the receiver confirms
    bool confirmedByReceiver = false; // the receiver answers with a confirmation
    void (ProtocolEngine::*handle)(ReceivedDatagram&) = nullptr; // the receiver's action (it may take the texts it hands on)
};

// The table row of a code, or nothing for a code that is no command (the
// table is the engine's, net/ProtocolEngine.cpp, beside its handlers).
const CommandRow* FindCommand(uint16_t code);
// True for the codes 13-30 except 18.
inline bool IsCommand(uint16_t code) { return FindCommand(code) != nullptr; }
// Bytes of the numeric block that follows the header (0, 2, 4 or 8).
std::size_t NumericBlockSize(uint16_t code);
// Where the field block of the code begins.
inline std::size_t FieldOffset(uint16_t code) { return HeaderSize + NumericBlockSize(code); }
FieldRule FieldRuleOf(uint16_t code);
bool MeetsFieldRule(uint16_t code, const Fields& fields);
bool MeetsFieldRule(const FieldRule& rule, const Fields& fields);

// The five header bytes for a code and an already advanced number.
std::string BuildHeader(uint16_t code, uint16_t number);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
// Each value followed by one 0x00.
std::string EncodeFields(const std::vector<std::string_view>& values);
std::size_t EncodedFieldsSize(const std::vector<std::string_view>& values);
// The fields from `offset` to the end; bytes after the last 0x00 are no
// field. An offset at or past the end gives no fields.
Fields SplitFields(std::string_view datagram, std::size_t offset);

// Big-endian reads that never pass the end: missing bytes read as 0.
// (Inline: every received datagram reads several.)
inline uint16_t ReadU16(std::string_view datagram, std::size_t offset) {
    auto byte = [&](std::size_t i) -> uint16_t {
        return i < datagram.size() ? static_cast<unsigned char>(datagram[i]) : 0;
    };
    return static_cast<uint16_t>(byte(offset) << 8 | byte(offset + 1));
}
inline uint32_t ReadU32(std::string_view datagram, std::size_t offset) {
    return static_cast<uint32_t>(ReadU16(datagram, offset)) << 16 | ReadU16(datagram, offset + 2);
}

// The length of the longest start of text, at most maxBytes long, that
// does not end inside a character reference ("&#1285;", how a character the
// code page lacks travels): where a text is cut to fit a datagram, the
// character stays whole or goes whole, never reaching peers as "&#12".
std::size_t CutLength(std::string_view text, std::size_t maxBytes);

// Field `n` (1-based), or the empty text when the datagram lacks it.
const std::string& EmptyField();
inline const std::string& FieldAt(const Fields& fields, std::size_t n) {
    return n >= 1 && n <= fields.size() ? fields[n - 1] : EmptyField();
}

} // namespace kelvo
