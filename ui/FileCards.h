#pragma once
// The window's side of files on their way: a card on a message page for
// every file offered to us and every file we offer, kept in step with the
// file offers' signals, and what the cards' buttons do: Save (into the
// download folder), Save as (a place and name the user picks), Decline,
// Cancel, Open folder (the folder is shown; the file itself is never opened
// or run). Each event also gets its console line through the presenter.
// A card names a file offered to us as it would be saved (the sender's
// own name is its tip), and Save as starts from that name in the download
// folder. The cards of offers not taken are as bounded as the offers
// remembered: a card goes when its offer is forgotten.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "chat/EventPresenter.h"
#include "files/FileOffer.h"
#include "files/FileTransfers.h"

namespace kelvo {

class FileCard;
class FileOffers;
class FileStrip;
class MessageCatalogue;

class FileCards : public QObject {
    Q_OBJECT

public:
    FileCards(FileOffers& offers, FileStrip& strip, EventPresenter& presenter, const MessageCatalogue& catalogue,
              QObject* parent = nullptr);

    // Asks where to save a file ("Save as"), starting at `suggested`; an
    // empty answer saves nothing. The window asks with a file dialog.
    std::function<QString(const QString& suggested)> ChooseSavePath;
    // Where Save puts files; the desktop's download folder unless set.
    std::function<QString()> DownloadFolder;
    // Shows a folder on the desktop.
    std::function<void(const QUrl& folder)> OpenFolder;
    // A red console line (a folder dropped, a drop onto a page to all).
    std::function<void(const std::string& cp1251Line)> ConsoleError;
    // A console line of what peers did (a flood of offers folded).
    std::function<void(const std::string& cp1251Line)> ConsoleNote;

    // Offers each file to the peer; the cards go to the message page
    // `page`. Folders are not sent (a console line says so).
    void Offer(const std::string& nick, const std::string& address, const QStringList& paths,
               const std::string& page);
    // The card of an offer that arrived, on the page that shows it.
    void AttachOffer(const std::string& page, const QString& id);

private:
    void OnOfferArrived(const std::string& nick, const std::string& address, const FileOffer& offer);
    void OnOfferSent(const std::string& nick, const std::string& address, const FileOffer& offer);
    void OnOfferWithdrawn(const QString& id, const std::string& nick);
    void OnOfferForgotten(const QString& id);
    void OnOffersFolded(const std::string& nick, std::uint64_t count);
    void OnProgress(const QString& id, const std::string& nick, TransferDirection direction, std::uint64_t done,
                    std::uint64_t total, double bytesPerSecond);
    void OnFinished(const QString& id, const std::string& nick, TransferDirection direction, const QString& path);
    void OnFailed(const QString& id, const std::string& nick, TransferDirection direction, TransferFailure why);

    void Wire(FileCard& card);
    void Save(FileCard& card, const QString& folder, const QString& wantedName);
    FileCard* CardOf(const QString& id, TransferDirection direction) const;
    // The console line of an event with a card's file.
    void Tell(FileEventKind kind, const FileCard& card, TransferDirection direction, const QString& path = {},
              TransferFailure why = TransferFailure::Cancelled);

    FileOffers& offers_;
    FileStrip& strip_;
    EventPresenter& presenter_;
    const MessageCatalogue& catalogue_;
    // The name the user picked with "Save as", by download id, until the
    // file has arrived under its safe name.
    std::map<QString, QString> wantedNames_;
    // What was said of an own offer before its card was made (a failure
    // the moment it was offered), by id.
    std::map<QString, TransferFailure> earlyFailures_;
};

} // namespace kelvo
