/*
 * Connects the signals of a FileOffers object to lambdas that print one line each. Offers,
 * withdrawals, folded floods and queueing are printed as they come, while progress is thinned by a
 * timer for each transfer id. The progress, finished and failed lambdas share the map of those
 * timers: progress adds an entry and either ending removes it. Text from the chat side is already
 * Windows-1251, so only file names and paths are converted on the way out.
 */
#include "peer/PeerFileEvents.h"

#include <QElapsedTimer>

#include <map>
#include <memory>

#include "chat/FileOffers.h"
#include "peer/EventLine.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

// The least time between two progress lines of one transfer.
constexpr qint64 kProgressLineMs = 1000;

const char* DirectionWord(TransferDirection direction) {
    return direction == TransferDirection::Upload ? "upload" : "download";
}

// toStdString gives UTF-8, which equals Windows-1251 only for ASCII, so this is for ids and
// hashes; names and paths go through ToCp1251.
std::string Latin(const QString& text) { return text.toStdString(); }

// Shared by arrived and sent offers: the hash is added only on request, and the claimed nick only
// when it is not empty, so an ordinary offer has no such field.
std::string FileOfferLine(const char* word, const std::string& nick, const std::string& address,
                          const FileOffer& offer, bool withHash, const std::string& claimed = {}) {
    EventFields fields = {{"id", Latin(offer.id)},
                          {"address", address},
                          {"nick", nick},
                          {"name", ToCp1251(offer.name)},
                          {"size", std::to_string(offer.size)}};
    if (withHash) fields.push_back({"sha256", Latin(offer.sha256)});
    if (!claimed.empty()) fields.push_back({"claimed", claimed});
    return EventLine(word, fields);
}

} // namespace

void WireFileEvents(FileOffers& offers, LinePrinter print) {
    // The context object of each connection below. As a child of offers it is deleted with it,
    // which ends the connections and frees what the lambdas hold.
    auto* throttle = new QObject(&offers);
    // Shared ownership, because three lambdas use the map after this function has returned.
    auto lastLine = std::make_shared<std::map<QString, QElapsedTimer>>();
    QObject::connect(&offers, &FileOffers::OfferArrived, throttle,
                     [print, &offers](const std::string& nick, const std::string& address, const FileOffer& offer) {
                         const std::optional<FileOffers::Peer> peer = offers.PeerOf(offer.id);
                         // Filled only when the two nicks differ: if the offer carried "Ann" while
                         // the line's nick is "Bob", claimed is "Ann"; if both are "Ann", or the
                         // offer's peer is not found, it stays empty and is left out.
                         const std::string claimed = peer && peer->claimed != nick ? peer->claimed : std::string();
                         print(FileOfferLine("OnFileOffer", nick, address, offer, true, claimed));
                     });
    QObject::connect(&offers, &FileOffers::OfferWithdrawn, throttle,
                     [print](const QString& id, const std::string& nick, const std::string& address) {
                         print(EventLine("OnFileWithdrawn", {{"id", Latin(id)}, {"address", address}, {"nick", nick}}));
                     });
    QObject::connect(&offers, &FileOffers::OffersFolded, throttle,
                     [print](const std::string& nick, const std::string& address, std::uint64_t count) {
                         print(EventLine("OnFileOffersFolded",
                                         {{"address", address}, {"nick", nick}, {"count", std::to_string(count)}}));
                     });
    QObject::connect(&offers, &FileOffers::OfferSent, throttle,
                     [print](const std::string& nick, const std::string& address, const FileOffer& offer) {
                         print(FileOfferLine("OnFileOffered", nick, address, offer, false));
                     });
    QObject::connect(&offers, &FileOffers::Queued, throttle,
                     [print](const QString& id, const std::string& nick, const std::string& address) {
                         print(EventLine("OnFileQueued", {{"id", Latin(id)}, {"address", address}, {"nick", nick}}));
                     });
    QObject::connect(&offers, &FileOffers::Progress, throttle,
                     [print, lastLine](const QString& id, const std::string&, const std::string&,
                                       TransferDirection direction, std::uint64_t done, std::uint64_t total,
                                       double bytesPerSecond) {
                         // try_emplace adds a timer only for an id not seen yet, and first tells
                         // whether it did. That test has to stand first below, since a new timer
                         // has not been started and its elapsed time means nothing.
                         auto [it, first] = lastLine->try_emplace(id);
                         // With reports at 0, 400 and 1100 ms, the first is printed, the second
                         // dropped and the third printed, because 1100 ms have passed since the
                         // last line. A report with done equal to total passes whatever the time,
                         // so the end is not swallowed.
                         if (!first && it->second.elapsed() < kProgressLineMs && done != total) return;
                         // Restarted only when a line is printed; restarting on dropped reports
                         // too would keep frequent ones from ever reaching the limit.
                         it->second.start();
                         print(EventLine("OnFileProgress", {{"id", Latin(id)},
                                                            {"direction", DirectionWord(direction)},
                                                            {"done", std::to_string(done)},
                                                            {"total", std::to_string(total)},
                                                            {"speed", std::to_string(static_cast<std::uint64_t>(bytesPerSecond))}}));
                     });
    QObject::connect(&offers, &FileOffers::Finished, throttle,
                     [print, lastLine](const QString& id, const std::string& nick, const std::string& address,
                                       TransferDirection direction, const QString& path) {
                         // Keeps the map from growing with each transfer, and lets a later one
                         // with the same id print its first progress at once.
                         lastLine->erase(id);
                         EventFields fields = {{"id", Latin(id)}, {"direction", DirectionWord(direction)},
                                               {"address", address}, {"nick", nick}};
                         // An upload's line has no path field; for a download it tells where the
                         // file went.
                         if (direction == TransferDirection::Download) fields.push_back({"path", ToCp1251(path)});
                         print(EventLine("OnFileDone", fields));
                     });
    QObject::connect(&offers, &FileOffers::Failed, throttle,
                     [print, lastLine](const QString& id, const std::string& nick, const std::string& address,
                                       TransferDirection direction, TransferFailure why) {
                         // A failed transfer ends here and never reaches Finished, so its timer
                         // has to be dropped here as well.
                         lastLine->erase(id);
                         print(EventLine("OnFileFailed", {{"id", Latin(id)},
                                                          {"direction", DirectionWord(direction)},
                                                          {"address", address},
                                                          {"nick", nick},
                                                          {"reason", TransferFailureWord(why)}}));
                     });
}

} // namespace kelvo
