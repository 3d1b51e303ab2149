#pragma once
// A file offered to one peer. The offer travels as an ordinary private
// message (confirmed and resent like any other), so a peer that knows
// nothing of files shows a readable line ("offers the file report.pdf
// (2.3 MB)"); the same text carries, in a bracketed tail this program
// recognises, everything the receiver needs to pull the file over TCP:
//
//   offers the file report.pdf (2.3 MB) [kelvo-file 1 ID SIZE SHA256 TOKEN PORT NAME]
//
// (the exact tail is this file's business; only OfferMessageText and
// ParseOfferMessage read or write it). Texts here are Unicode; the chat
// converts to and from the wire's code page at its edge.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvo {

struct FileOffer {
    QString id;          // random, 16 hex digits; names the offer on both sides
    QString name;        // the file's name as the sender gives it (never trusted as a path)
    std::uint64_t size = 0;
    QString sha256;      // 64 lower-case hex digits
    QString token;       // random 128 bits, 32 lower-case hex digits
    std::uint16_t port = 0; // the sender's TCP port for this offer

    bool operator==(const FileOffer&) const = default;
};

// The private message's text. `readable` is the human part in the sender's
// language with the name and size already in it (see FileSizeText); the
// tail follows it. A name too long for one datagram is shortened.
QString OfferMessageText(const FileOffer& offer, const QString& readable);
// The same within `maxBytes` bytes of Windows-1251 (character references
// counted as sent): the name in the tail is shortened first (its
// extension kept), then the readable part is cut; empty when even a
// one-character name does not fit.
QString OfferMessageText(const FileOffer& offer, const QString& readable, std::size_t maxBytes);
// What OfferMessageText keeps a text within: a private message still fits
// into one datagram with two nicks of up to 300 bytes each.
inline constexpr std::size_t kMaxOfferTextBytes = 1400;
// The offer a private message carries, or nothing for any other text and
// for a tail that does not parse (wrong field count, bad hex, size 0 ...).
std::optional<FileOffer> ParseOfferMessage(const QString& text);

// "2.3 MB", "512 KB", "17 bytes" style size text (units from the caller's
// language are the window's business; this is the neutral form).
QString FileSizeText(std::uint64_t bytes);

// A name at most `maxBytes` long in Windows-1251 (references counted as
// sent): the end of the stem gives way to "…", the extension stays.
QString ShortenedFileName(const QString& name, std::size_t maxBytes);
// The readable part of an offer's or a withdrawal's text (what a peer
// without files shows), without the tail; the whole text when it carries
// neither.
QString OfferReadablePart(const QString& text);

// An offer its sender closed before the file was taken. It travels like
// the offer, as a private message to the same peer: a readable line
// ("withdrew the file report.pdf") and a tail with the offer's id and its
// token, so only who made the offer (or was told it) can withdraw it:
//
//   withdrew the file report.pdf [kelvo-file-withdrawn 1 ID TOKEN]
struct OfferWithdrawal {
    QString id;
    QString token;
    bool operator==(const OfferWithdrawal&) const = default;
};
// The withdrawal's text; the readable part is cut to leave the message
// within kMaxOfferTextBytes.
QString WithdrawalMessageText(const FileOffer& offer, const QString& readable);
// The withdrawal a private message carries, or nothing for any other text.
std::optional<OfferWithdrawal> ParseWithdrawalMessage(const QString& text);

} // namespace kelvo
