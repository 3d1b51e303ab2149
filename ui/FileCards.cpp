#include "ui/FileCards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "chat/FileOffers.h"
#include "chat/FileTexts.h"
#include "chat/MessageCatalogue.h"
#include "chat/TimeTexts.h"
#include "files/SafeFileName.h"
#include "platform/cp1251_qt.h"
#include "ui/FileCard.h"
#include "ui/FileStrip.h"

namespace kelvo {

namespace {

bool IsCancel(TransferFailure why) {
    return why == TransferFailure::Cancelled || why == TransferFailure::CancelledByPeer;
}

} // namespace

FileCards::FileCards(FileOffers& offers, FileStrip& strip, EventPresenter& presenter,
                     const MessageCatalogue& catalogue, QObject* parent)
    : QObject(parent), offers_(offers), strip_(strip), presenter_(presenter), catalogue_(catalogue) {
    connect(&offers_, &FileOffers::OfferArrived, this, &FileCards::OnOfferArrived);
    connect(&offers_, &FileOffers::OfferSent, this, &FileCards::OnOfferSent);
    connect(&offers_, &FileOffers::OfferWithdrawn, this,
            [this](const QString& id, const std::string& nick, const std::string&) { OnOfferWithdrawn(id, nick); });
    connect(&offers_, &FileOffers::OfferForgotten, this, &FileCards::OnOfferForgotten);
    connect(&offers_, &FileOffers::OffersFolded, this,
            [this](const std::string& nick, const std::string&, std::uint64_t count) { OnOffersFolded(nick, count); });
    connect(&offers_, &FileOffers::Queued, this, [this](const QString& id, const std::string&, const std::string&) {
        if (FileCard* card = CardOf(id, TransferDirection::Download)) card->ShowQueued();
    });
    connect(&offers_, &FileOffers::Progress, this,
            [this](const QString& id, const std::string& nick, const std::string&, TransferDirection direction,
                   std::uint64_t done, std::uint64_t total, double speed) {
                OnProgress(id, nick, direction, done, total, speed);
            });
    connect(&offers_, &FileOffers::Finished, this,
            [this](const QString& id, const std::string& nick, const std::string&, TransferDirection direction,
                   const QString& path) { OnFinished(id, nick, direction, path); });
    connect(&offers_, &FileOffers::Failed, this,
            [this](const QString& id, const std::string& nick, const std::string&, TransferDirection direction,
                   TransferFailure why) { OnFailed(id, nick, direction, why); });
}

FileCard* FileCards::CardOf(const QString& id, TransferDirection direction) const {
    return strip_.Find(id, direction == TransferDirection::Download);
}

void FileCards::Tell(FileEventKind kind, const FileCard& card, TransferDirection direction, const QString& path,
                     TransferFailure why) {
    FileEvent event;
    event.Kind = kind;
    event.Direction = direction;
    event.Nick = ToCp1251(card.Nick());
    event.Name = ToCp1251(card.Name());
    event.Size = card.Size();
    event.Path = ToCp1251(path);
    event.Why = why;
    event.Started = card.Started();
    presenter_.ShowFileEvent(event);
}

// ---- Sending ------------------------------------------------------------------

void FileCards::Offer(const std::string& nick, const std::string& address, const QStringList& paths,
                      const std::string& page) {
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (file.isDir()) {
            if (ConsoleError) ConsoleError(catalogue_.Format("FileNotAFile", {ToCp1251(path)}));
            continue;
        }
        const QString id = offers_.OfferFile(nick, address, file.absoluteFilePath());
        auto* card = new FileCard(FileCard::Side::Outgoing, id, file.fileName(),
                                  static_cast<std::uint64_t>(std::max<qint64>(0, file.size())), FromCp1251(nick),
                                  catalogue_);
        Wire(*card);
        strip_.Add(page, card);
        // A failure told before the card was there (the offer could not
        // even start) is shown now.
        const auto early = earlyFailures_.find(id);
        if (early != earlyFailures_.end()) {
            const TransferFailure why = early->second;
            earlyFailures_.erase(early);
            OnFailed(id, nick, TransferDirection::Upload, why);
        }
    }
}

void FileCards::OnOfferSent(const std::string&, const std::string&, const FileOffer& offer) {
    FileCard* card = CardOf(offer.id, TransferDirection::Upload);
    if (!card) return;
    card->ShowWaiting();
    Tell(FileEventKind::Offered, *card, TransferDirection::Upload);
}

// ---- Receiving ----------------------------------------------------------------

void FileCards::OnOfferArrived(const std::string& nick, const std::string& address, const FileOffer& offer) {
    // The presenter opens the offer's page and attaches its card there
    // (AttachOffer, through the window's screen).
    FileOfferArrival arrival;
    arrival.Id = offer.id.toStdString();
    arrival.From = nick;
    arrival.Address = address;
    arrival.Name = ToCp1251(SafeFileName(offer.name));
    arrival.Size = offer.size;
    presenter_.ShowFileOffer(arrival);
}

void FileCards::AttachOffer(const std::string& page, const QString& id) {
    const std::optional<FileOffer> offer = offers_.IncomingOffer(id);
    const std::optional<FileOffers::Peer> peer = offers_.PeerOf(id);
    if (!offer || !peer || CardOf(id, TransferDirection::Download)) return;
    const QString name = SafeFileName(offer->name);
    auto* card = new FileCard(FileCard::Side::Incoming, id, name, offer->size, FromCp1251(peer->nick), catalogue_);
    const QString nameTip =
        name == offer->name ? QString() : FromCp1251(catalogue_.Format("FileNameTip", {ToCp1251(offer->name)}));
    const std::string senderTip =
        peer->claimed == peer->nick ? catalogue_.Format("FileSenderTip", {peer->nick, peer->address})
                                    : catalogue_.Format("FileSenderClaims", {peer->address, peer->knownAs, peer->claimed});
    card->SetTips(nameTip, FromCp1251(senderTip));
    Wire(*card);
    strip_.Add(page, card);
}

void FileCards::OnOfferWithdrawn(const QString& id, const std::string& nick) {
    FileCard* card = CardOf(id, TransferDirection::Download);
    if (!card || card->Now() != FileCard::State::Offered) return;
    card->ShowEnded([&catalogue = catalogue_, nick] { return FromCp1251(catalogue.Format("FileWhyWithdrawn", {nick})); },
                    false);
    Tell(FileEventKind::Failed, *card, TransferDirection::Download, {}, TransferFailure::CancelledByPeer);
}

void FileCards::OnOfferForgotten(const QString& id) {
    FileCard* card = CardOf(id, TransferDirection::Download);
    if (card && card->Now() == FileCard::State::Offered) strip_.Remove(card);
}

void FileCards::OnOffersFolded(const std::string& nick, std::uint64_t count) {
    if (ConsoleNote)
        ConsoleNote(catalogue_.Format("FileOffersFoldedC",
                                      {TimeTexts::SystemLocale().Now(), nick, CountText(count, catalogue_)}));
}

void FileCards::Save(FileCard& card, const QString& folder, const QString& wantedName) {
    if (!offers_.Accept(card.Id(), folder)) {
        card.ShowEnded([&catalogue = catalogue_] { return FromCp1251(catalogue.Text("FileGone")); }, true);
        return;
    }
    if (!wantedName.isEmpty()) wantedNames_[card.Id()] = wantedName;
    // Until the first bytes: an empty bar with Cancel.
    card.ShowProgress(0, card.Size(), 0);
}

void FileCards::Wire(FileCard& card) {
    const QString id = card.Id();
    FileCard* at = &card;
    connect(at, &FileCard::SaveClicked, this, [this, at] {
        Save(*at, DownloadFolder ? DownloadFolder() : FileTransfers::DownloadFolder(), {});
    });
    connect(at, &FileCard::SaveAsClicked, this, [this, at] {
        const QString folder = DownloadFolder ? DownloadFolder() : FileTransfers::DownloadFolder();
        // The name as Save would give it, in the download folder: never a
        // path the sender's name spells.
        const QString suggested = QDir(folder).filePath(at->Name());
        const QString chosen = ChooseSavePath ? ChooseSavePath(suggested) : QString();
        if (chosen.isEmpty()) return;
        const QFileInfo place(chosen);
        Save(*at, place.absolutePath(), place.fileName());
    });
    connect(at, &FileCard::DeclineClicked, this, [this, at] {
        offers_.Decline(at->Id());
        at->ShowEnded([&catalogue = catalogue_] { return FromCp1251(catalogue.Text("FileYouDeclined")); }, false);
        Tell(FileEventKind::Declined, *at, TransferDirection::Download);
    });
    connect(at, &FileCard::CancelClicked, this, [this, at] {
        // The transfers answer with Failed(Cancelled); an offer that no
        // longer runs anywhere ends here.
        if (!offers_.Cancel(at->Id()) && at->Now() != FileCard::State::Ended) {
            const TransferDirection direction = at->Direction() == FileCard::Side::Incoming
                                                    ? TransferDirection::Download
                                                    : TransferDirection::Upload;
            const bool started = at->Started();
            at->ShowEnded(
                [&catalogue = catalogue_, direction, started] {
                    return FromCp1251(FailureText(TransferFailure::Cancelled, direction, started, {}, catalogue));
                },
                false);
        }
    });
    connect(at, &FileCard::OpenFolderClicked, this, [this, at] {
        if (OpenFolder && !at->SavedPath().isEmpty())
            OpenFolder(QUrl::fromLocalFile(QFileInfo(at->SavedPath()).absolutePath()));
    });
    connect(at, &FileCard::RemoveClicked, this, [this, at] { strip_.Remove(at); });
}

// ---- Both sides ---------------------------------------------------------------

void FileCards::OnProgress(const QString& id, const std::string&, TransferDirection direction, std::uint64_t done,
                           std::uint64_t total, double bytesPerSecond) {
    FileCard* card = CardOf(id, direction);
    if (!card || card->Now() == FileCard::State::Done || card->Now() == FileCard::State::Ended) return;
    const bool first = !card->Started() && done > 0;
    card->ShowProgress(done, total, bytesPerSecond);
    if (first) Tell(FileEventKind::Started, *card, direction);
}

void FileCards::OnFinished(const QString& id, const std::string&, TransferDirection direction, const QString& path) {
    FileCard* card = CardOf(id, direction);
    QString shown = path;
    if (direction == TransferDirection::Download) {
        // "Save as": the name picked, when nothing has it yet (not even a
        // link); never over another file, never through a link.
        const auto wanted = wantedNames_.find(id);
        if (wanted != wantedNames_.end()) {
            const QFileInfo arrived(path);
            const QString target = arrived.dir().filePath(wanted->second);
            if (arrived.fileName() != wanted->second && MoveWithoutReplacing(path, target)) shown = target;
            wantedNames_.erase(wanted);
        }
    }
    if (!card) return;
    card->ShowDone(shown);
    Tell(FileEventKind::Done, *card, direction, shown);
}

void FileCards::OnFailed(const QString& id, const std::string&, TransferDirection direction, TransferFailure why) {
    wantedNames_.erase(id);
    FileCard* card = CardOf(id, direction);
    if (!card) {
        if (direction == TransferDirection::Upload) earlyFailures_[id] = why;
        return;
    }
    if (card->Now() == FileCard::State::Ended) return;
    const std::string nick = ToCp1251(card->Nick());
    const bool started = card->Started();
    card->ShowEnded(
        [&catalogue = catalogue_, why, direction, started, nick] {
            return FromCp1251(FailureText(why, direction, started, nick, catalogue));
        },
        !IsCancel(why));
    Tell(FileEventKind::Failed, *card, direction, {}, why);
}

} // namespace kelvo
