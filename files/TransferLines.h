#pragma once
// The two lines of a file transfer over TCP. The receiver connects to the
// sender's file port and sends one request line:
//
//   KELVO-FILE 1 GET ID TOKEN OFFSET\n     the offer's bytes from OFFSET on
//   KELVO-FILE 1 CANCEL ID TOKEN\n         no, thanks (declined or cancelled)
//
// The sender answers a GET with one line, then (for OK) the bytes from
// OFFSET to SIZE, and closes its side after the last byte:
//
//   OK SIZE OFFSET\n
//   ERR WORD\n       refused (unknown offer, wrong token or address),
//                    cancelled, changed (the file changed since the offer),
//                    expired, busy (try again)
//
// A CANCEL gets no answer. ID and TOKEN are as in the offer's message
// (16 and 32 lower-case hex digits); numbers are decimal. Lines are
// ASCII, at most kMaxLineBytes with the line feed.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo {

inline constexpr std::size_t kMaxLineBytes = 128;

struct TransferRequest {
    enum class Kind { Get, Cancel } kind = Kind::Get;
    QString id;
    QString token;
    std::uint64_t offset = 0;
    bool operator==(const TransferRequest&) const = default;
};

struct TransferAnswer {
    bool ok = false;
    std::uint64_t size = 0;    // OK
    std::uint64_t offset = 0;  // OK
    std::string error;         // ERR: its word
    bool operator==(const TransferAnswer&) const = default;
};

std::string RequestLine(const TransferRequest& request);
// The line without its line feed; nothing when malformed.
std::optional<TransferRequest> ParseRequestLine(const std::string& line);

std::string AnswerLine(const TransferAnswer& answer);
std::optional<TransferAnswer> ParseAnswerLine(const std::string& line);

// Equal without the time of the comparison telling how much of them is.
bool SameSecret(const QString& a, const QString& b);

} // namespace kelvo
