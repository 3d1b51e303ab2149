/*
 * Turns byte counts, speeds, remaining times and transfer failures into texts for display. The
 * functions keep no state: they choose a key and work out the values, and the wording comes from
 * the catalogue passed in. SpeedText builds on SizeText, so a speed follows the same unit and
 * rounding rules as a size. SpeedText and TimeLeftText return an empty string when there is
 * nothing sensible to show, so a caller must expect one.
 */
#include "chat/FileTexts.h"

#include <cmath>

#include "chat/MessageCatalogue.h"

namespace kelvo {

namespace {

constexpr const char* kUnitKeys[] = {"FileBytes", "FileKB", "FileMB", "FileGB", "FileTB"};

} // namespace

std::string SizeText(std::uint64_t bytes, const MessageCatalogue& catalogue) {
    if (bytes < 1024) return catalogue.Format("FileBytes", {std::to_string(bytes)});
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The second condition stops at the last key, so a larger size stays in that unit with a
    // longer number instead of indexing past the array.
    while (value >= 1024.0 && unit + 1 < std::size(kUnitKeys)) {
        value /= 1024.0;
        ++unit;
    }
    std::string number;
    // One decimal while the number is small; a rounding up to 10.0 reads
    // as the whole number.
    const double tenths = std::round(value * 10.0);
    // Testing the rounded tenths, not the value, settles the edge: 10200 bytes are 9.96 KB, which
    // gives 100 tenths and so "10", never "10.0". 1536 bytes give 15 tenths, split below into 1
    // and 5.
    if (tenths < 100.0) {
        const auto whole = static_cast<std::uint64_t>(tenths) / 10;
        const auto decimal = static_cast<std::uint64_t>(tenths) % 10;
        number = std::to_string(whole) + catalogue.Text("FileDecimalMark") + std::to_string(decimal);
    } else {
        number = std::to_string(static_cast<std::uint64_t>(std::round(value)));
    }
    return catalogue.Format(kUnitKeys[unit], {number});
}

std::string CountText(std::uint64_t count, const MessageCatalogue& catalogue) {
    const std::string digits = std::to_string(count);
    const std::string mark = catalogue.Text("FileThousandsMark");
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A mark goes in wherever a multiple of three digits is left: for 5744 that is at i = 1.
        // The i > 0 test keeps 744 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
        out += digits[i];
    }
    return out;
}

std::string SpeedText(double bytesPerSecond, const MessageCatalogue& catalogue) {
    // Written as a negated comparison so that NaN, which fails every comparison, also counts as no
    // speed.
    if (!(bytesPerSecond >= 1.0)) return {};
    return catalogue.Format("FileSpeed", {SizeText(static_cast<std::uint64_t>(bytesPerSecond), catalogue)});
}

std::string TimeLeftText(std::uint64_t bytesLeft, double bytesPerSecond, const MessageCatalogue& catalogue) {
    if (bytesLeft == 0 || !(bytesPerSecond >= 1.0)) return {};
    // Rounded up, so a last fraction of a second still shows as 1 and not 0.
    const double seconds = std::ceil(static_cast<double>(bytesLeft) / bytesPerSecond);
    // Beyond a few days the number says nothing.
    if (seconds > 99.0 * 3600.0) return {};
    const auto total = static_cast<std::int64_t>(seconds);
    if (total < 60) return catalogue.Format("FileLeftSeconds", {total});
    if (total < 3600) return catalogue.Format("FileLeftMinutes", {total / 60, total % 60});
    // % and / bind equally, left to right: 7800 seconds give 2 hours, then 600 / 60 = 10 minutes.
    return catalogue.Format("FileLeftHours", {total / 3600, total % 3600 / 60});
}

std::string FailureText(TransferFailure why, TransferDirection direction, bool started, const std::string& nick,
                        const MessageCatalogue& catalogue) {
    switch (why) {
    case TransferFailure::Cancelled:
        return catalogue.Text("FileWhyCancelled");
    case TransferFailure::CancelledByPeer:
        if (direction == TransferDirection::Upload && !started) return catalogue.Format("FileWhyDeclined", {nick});
        return catalogue.Format("FileWhyPeerCancelled", {nick});
    case TransferFailure::Unreadable:
        return catalogue.Text("FileWhyUnreadable");
    case TransferFailure::WriteFailed:
        return catalogue.Text("FileWhyWriteFailed");
    case TransferFailure::HashMismatch:
        return catalogue.Text("FileWhyHashMismatch");
    case TransferFailure::PeerGone:
        return catalogue.Format("FileWhyPeerGone", {nick});
    case TransferFailure::Refused:
        return catalogue.Format("FileWhyRefused", {nick});
    case TransferFailure::Expired:
        return catalogue.Text("FileWhyExpired");
    case TransferFailure::Misbehaved:
        return catalogue.Format("FileWhyMisbehaved", {nick});
    case TransferFailure::ListenFailed:
        return catalogue.Text("FileWhyListenFailed");
    case TransferFailure::NotSent:
        return catalogue.Format("FileWhyNotSent", {nick});
    case TransferFailure::NoSpace:
        return catalogue.Text("FileWhyNoSpace");
    }
    // Reached only by a value that none of the cases names.
    return catalogue.Text("FileWhyCancelled");
}

} // namespace kelvo
