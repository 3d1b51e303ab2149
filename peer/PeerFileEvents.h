#pragma once
// kelvo-peer's lines for files (peer/EventLine.h): an offer that arrived,
// an own offer sent, progress (at most once a second per transfer, and at
// the end), a file done and a transfer failed. The offer's token is its
// secret and is never printed.
//
//   OnFileOffer     id, address, nick, name, size, sha256 (nick: as the peer
//                   table knows the address, else the address; claimed: the
//                   nick the offer carried, when it differs)
//   OnFileWithdrawn id, address, nick (the sender closed an offer not taken)
//   OnFileOffersFolded address, nick, count (offers left out of a flood)
//   OnFileOffered   id, address, nick, name, size
//   OnFileProgress  id, direction (upload|download), done, total, speed (bytes/s)
//   OnFileDone      id, direction, address, nick, path (a download's file)
//   OnFileFailed    id, direction, address, nick, reason (TransferFailureWord)

#include "peer/PeerEvents.h"

namespace kelvo {

class FileOffers;

// Prints the file events of `offers` while it lives (the progress throttle
// is kept by a child of `offers`).
void WireFileEvents(FileOffers& offers, LinePrinter print);

} // namespace kelvo
