#pragma once
// The words for files on their way, in the catalogue's language: sizes
// with the language's units and decimal mark, speeds, the time left, and
// why a transfer ended. The window's file cards and the console lines use
// the same texts. Texts come out as Windows-1251 like every catalogue text.

#include <cstdint>
#include <string>

#include "files/FileTransfers.h"

namespace kelvo {

class MessageCatalogue;

// "17 bytes", "512 KB", "2.3 MB": whole numbers from 10 of a unit on, one
// decimal below that.
std::string SizeText(std::uint64_t bytes, const MessageCatalogue& catalogue);
// A count with the language's thousands mark: "5,744".
std::string CountText(std::uint64_t count, const MessageCatalogue& catalogue);
// "5.2 MB/s"; empty for no speed yet.
std::string SpeedText(double bytesPerSecond, const MessageCatalogue& catalogue);
// "12 s left", "3 min 5 s left", "2 h 10 min left"; empty when it cannot
// be told (no speed yet, nothing left).
std::string TimeLeftText(std::uint64_t bytesLeft, double bytesPerSecond, const MessageCatalogue& catalogue);
// Why the transfer with `nick` ended without a file. An upload that the
// peer ended before any byte went was declined; after that it was
// cancelled.
std::string FailureText(TransferFailure why, TransferDirection direction, bool started, const std::string& nick,
                        const MessageCatalogue& catalogue);

} // namespace kelvo
