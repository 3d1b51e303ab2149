/*
 * Ties the transfer objects, the card strip and the window's drop targets, menu and shortcut
 * together through callbacks. A drop on the user list and the menu action both end in
 * OfferFilesTo, which finds or opens a page for one address; a drop on the composer goes through
 * OfferFilesOnShownPage, which offers to the users found at each recipient's address. Both hand
 * the paths and a page name to FileView, which makes the offers for that page. WireFiles
 * dereferences the session, message store and presenter, so they must exist first, and UnwireFiles
 * has to run while the session still does. Once FileView is null, the offering functions do
 * nothing.
 */
#include "ui/FileWiring.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

#include "chat/ChatConsole.h"
#include "chat/ChatSession.h"
#include "chat/Composer.h"
#include "chat/FileOffers.h"
#include "chat/TimeTexts.h"
#include "files/FileTransfers.h"
#include "platform/cp1251_qt.h"
#include "richtext/RichTextControl.h"
#include "ui/CaptionApplier.h"
#include "ui/ComposerPanel.h"
#include "ui/FileCards.h"
#include "ui/FileDrops.h"
#include "ui/FileStrip.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowParts.h"
#include "ui/WindowScreen.h"
#include "ui_MainWindow.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// The lines the chat view keeps however much else the window shows.
constexpr int kChatViewLeastLines = 8;

// Keys on the strip: Esc goes back to the composer; Enter presses the
// button that has the keyboard, as Space does.
class StripKeys : public QObject {
public:
    // The strip is the parent, so this object goes with it and WireFiles need not keep the
    // pointer. The composer is held by reference and has to live as long as keys can reach the
    // strip.
    StripKeys(FileStrip& strip, QWidget& composer) : QObject(&strip), composer_(composer) {
        strip.installEventFilter(this);
    }

    // Every button of every card hands its unused keys up to the strip.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers are compared whole: Shift+Enter or Ctrl+Esc pass on untouched, while the
        // keypad's Enter, which carries KeypadModifier, still counts as plain.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return QObject::eventFilter(watched, event);
        if (key->key() == Qt::Key_Escape) {
            composer_.setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The key was handed up to the strip, so watched does not tell which button was meant;
            // the focus widget does. With no button in focus the key goes on its usual way.
            if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
                button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& composer_;
};

const ChatPage* ShownPage(const WindowParts& p) { return p.MessageStore->CurrentPage(); }

// An index outside the store, such as -1 or one past the end, gives the home page, so callers get
// a usable name in either case.
std::string ShownPageName(const WindowParts& p) {
    const PageStore& store = *p.MessageStore;
    if (store.Current < 0 || store.Current >= static_cast<int>(store.Pages.size())) return FileStrip::kHomePage;
    return store.Pages[static_cast<std::size_t>(store.Current)].first;
}

// No page, a page of another mode and a page with MultiAddress set are all refused. The composer's
// drop target asks this through Accepts, and OfferFilesOnShownPage asks again before it offers.
bool FilesMayLandOnShownPage(const WindowParts& p) {
    const ChatPage* page = ShownPage(p);
    return page && page->Mode == kModeMessagePage && !page->MultiAddress;
}

QStringList ChooseFiles(WindowParts& p, QWidget& window, const std::string& nicks) {
    const QString title = FromCp1251(p.Catalogue.Format("FileChooseTitle", {nicks}));
    // A chooser set in Outside replaces the dialog whole; the remembered folder is then neither
    // read nor changed.
    if (p.Outside.ChooseFiles) return p.Outside.ChooseFiles(title);
    // The dialog opens where files were last chosen, at first in the home
    // folder: the program's working folder means nothing to the user.
    static QString lastFolder = QDir::homePath();
    const QStringList chosen = QFileDialog::getOpenFileNames(&window, title, lastFolder);
    // A cancelled dialog gives an empty list and leaves the folder as it was. Being static, it
    // lasts until the program ends.
    if (!chosen.isEmpty()) lastFolder = QFileInfo(chosen.front()).absolutePath();
    return chosen;
}

// The own entry of the list: files to oneself go nowhere.
bool IsOwnEntry(const WindowParts& p, const UserEntry& entry) {
    // Both must match: another user at the same address, or the same nick at another address,
    // still counts as a peer.
    return entry.Nick == p.Session->OwnNick() && entry.Address == p.Session->OwnAddress();
}

// The console is brought forward too, so the error is seen even when a message page was in view.
void ConsoleError(WindowParts& p, const std::string& text) {
    p.Console->Add("#^FF0000" + text);
    p.Screen->ActivateConsole();
}

} // namespace

void OfferFilesTo(WindowParts& p, const std::string& nick, const std::string& address, const QStringList& paths) {
    // An empty list, as from a cancelled dialog, ends here before any page is opened or switched.
    if (paths.isEmpty() || !p.FileView) return;
    PageStore& store = *p.MessageStore;
    // The newest page that talks to this address alone (opened here, or by
    // a message from the peer).
    int found = -1;
    // Runs from the last page down to index 1; page 0 is left out. With pages 0 to 4 and matches
    // at 2 and 4, found becomes 4 and the loop stops.
    for (int i = static_cast<int>(store.Pages.size()) - 1; i > 0 && found < 0; --i) {
        const Conversation* with = p.Messages->ConversationOf(store.Pages[static_cast<std::size_t>(i)].first);
        const ConversationPeer* peer = with ? with->OnlyPeer() : nullptr;
        // The nick is not compared, so a peer who took another nick at the same address gets the
        // page already open.
        if (peer && peer->Address == address) found = i;
    }
    if (found < 0) {
        NewMessagePage page;
        page.With = p.Settings.ConversationPerPerson
                        ? Conversation::Person(nick, address)
                        : Conversation::Written(TimeTexts::SystemLocale().Now(), {{nick, address}});
        page.Icon = IconRole::Private;
        p.Composer->OpenMessagePage(page);
        p.Messages->RefreshIcons();
        // Opening a page changes the store, so the index is looked up from the conversation
        // afterwards. Not found, or 0, leaves no page for the cards and nothing is offered.
        found = store.PageIndex(p.Messages->PageOf(page.With));
        if (found <= 0) return;
    } else if (found != store.Current) {
        p.Messages->Select(found);
    }
    p.FileView->Offer(nick, address, paths, store.Pages[static_cast<std::size_t>(found)].first);
}

bool OfferFilesOnShownPage(WindowParts& p, const QStringList& paths) {
    if (!FilesMayLandOnShownPage(p) || !p.FileView) return false;
    // Held by value: later recipients are still offered on this page after ConsoleError has
    // activated the console for an earlier one.
    const std::string page = ShownPageName(p);
    const Conversation* with = p.Messages->ConversationOf(page);
    if (!with) return false;
    const std::vector<PeerInfo> peers = p.Session->Peers();
    bool offered = false;
    for (const ConversationPeer& recipient : with->Peers) {
        // A recipient without an address is passed over without an error line, unlike one whose
        // address has nobody online.
        if (recipient.Address.empty()) continue;
        bool matched = false;
        // Every user at the address, as a message from the page reaches them.
        for (const PeerInfo& peer : peers) {
            if (peer.Address != recipient.Address || peer.Status == PeerStatus::Offline) continue;
            matched = true;
            p.FileView->Offer(peer.Nick, peer.Address, paths, page);
            offered = true;
        }
        // One unreachable recipient does not stop the others: with two online at their own
        // addresses and one offline, two offers go out, one error line is written and the result
        // is true.
        if (!matched)
            ConsoleError(p, p.Catalogue.Text("CantSendMessage") + " " + recipient.Nick + "[" + recipient.Address + "]");
    }
    return offered;
}

namespace {

// The file port from chat.ini.
std::uint16_t FilePort(const WindowParts& p) {
    // A negative value means no override; 0 and up replace the setting.
    if (p.Outside.FilePort >= 0) return static_cast<std::uint16_t>(p.Outside.FilePort);
    return p.Settings.FilePort;
}

} // namespace

void WireFiles(Ui::MainWindow& ui, QWidget& window, WindowParts& p) {
    // The order matters: FileOffers takes the transfers by reference, and FileCards below takes
    // the offers and the strip.
    p.Transfers = std::make_unique<FileTransfers>(FilePort(p));
    p.Files = std::make_unique<FileOffers>(*p.Session, *p.Transfers, p.Catalogue);

    // The strip sits between the composer and the toolbar, on the page shown.
    p.Strip = new FileStrip(ui.ChatPanel);
    // Inserting at the toolbar's own index pushes the toolbar down, which puts the strip right
    // above it.
    ui.ChatPanelLayout->insertWidget(ui.ChatPanelLayout->indexOf(ui.ToolBar), p.Strip);
    p.Strip->PageExists = [&p](const std::string& page) { return p.MessageStore->PageIndex(page) >= 0; };
    // However many cards and bars open, the conversation stays readable.
    p.Strip->KeepRoomFor(*ui.ChatView, kChatViewLeastLines);
    // PageChanged reports later switches, so the page already in view has to be given once by
    // hand.
    p.Strip->ShowPage(ShownPageName(p));
    p.Messages->PageChanged = [&p] { p.Strip->ShowPage(ShownPageName(p)); };
    new StripKeys(*p.Strip, *ui.ComposerEdit);
    p.Strip->KeyboardBack = [composer = ui.ComposerEdit] { composer->setFocus(Qt::OtherFocusReason); };

    p.FileView = std::make_unique<FileCards>(*p.Files, *p.Strip, *p.Presenter, p.Catalogue);
    // The desktop is asked once (it runs xdg-user-dir), at the first Save.
    p.FileView->DownloadFolder = [&p, known = QString()]() mutable {
        if (!p.Outside.DownloadFolder.isEmpty()) return p.Outside.DownloadFolder;
        // The mutable capture keeps the answer between calls. An empty answer is not kept, so the
        // next call asks again; an override in Outside is looked at first on each call.
        if (known.isEmpty()) known = FileTransfers::DownloadFolder();
        return known;
    };
    p.FileView->ChooseSavePath = [&p, &window](const QString& suggested) {
        if (p.Outside.ChooseSavePath) return p.Outside.ChooseSavePath(suggested);
        return QFileDialog::getSaveFileName(&window, FromCp1251(p.Catalogue.Text("FileSaveAsTitle")), suggested);
    };
    p.FileView->OpenFolder = [&p](const QUrl& folder) {
        if (p.Outside.OpenUrl) p.Outside.OpenUrl(folder);
    };
    p.FileView->ConsoleError = [&p](const std::string& line) { ConsoleError(p, line); };
    p.FileView->ConsoleNote = [&p](const std::string& line) { p.Console->Add("#^888866" + line); };
    p.Screen->FileOfferShown = [&p](const std::string& page, const std::string& id) {
        if (p.FileView) p.FileView->AttachOffer(page, QString::fromStdString(id));
    };

    // Dropped onto a user: to that user.
    QListWidget& list = *ui.UserList;
    // The target sits on the viewport, whose coordinates are free of the list's frame; EntryAt
    // gets the drop point unchanged.
    auto* onUser = new FileDropTarget(*list.viewport());
    onUser->Accepts = [&p](const QPoint& at) {
        const auto entry = p.Users->EntryAt(at);
        return entry && !IsOwnEntry(p, *entry);
    };
    onUser->Hovering = [&p](const QPoint* at) { p.Users->MarkDropTarget(at); };
    onUser->Dropped = [&p](const QStringList& paths, const QPoint& at) {
        // Looked up again at the drop, since the list may have changed since Accepts said yes; a
        // point that now holds no user, or the own entry, is ignored.
        const auto entry = p.Users->EntryAt(at);
        if (entry && !IsOwnEntry(p, *entry)) OfferFilesTo(p, entry->Nick, entry->Address, paths);
    };
    // Dropped onto a message page: to its recipients.
    auto* onPage = new FileDropTarget(*ui.ComposerEdit->viewport());
    onPage->Accepts = [&p](const QPoint&) { return FilesMayLandOnShownPage(p); };
    onPage->Dropped = [&p](const QStringList& paths, const QPoint&) { OfferFilesOnShownPage(p, paths); };

    // "Send a file..." in the user list's menu: to every selected user.
    auto* send = new QAction(QStringLiteral("Отправить файл..."), p.UserListMenu);
    send->setObjectName(QStringLiteral("SendFileAction"));
    QAction* before = p.UserListMenu->findChild<QAction*>(QStringLiteral("InsertNickAction"));
    // Should InsertNickAction not be found, before is null and Qt puts the new action at the end
    // of the menu.
    p.UserListMenu->insertAction(before, send);
    QObject::connect(send, &QAction::triggered, &window, [&p, &window] {
        // Copies of the entries, not pointers: the file dialog runs its own event loop, and the
        // user list may change while it is open.
        std::vector<UserEntry> chosen;
        std::string nicks;
        for (const UserEntry& entry : p.Users->Entries())
            if (entry.Selected && !IsOwnEntry(p, entry)) {
                chosen.push_back(entry);
                nicks += (nicks.empty() ? "" : ", ") + entry.Nick;
            }
        if (chosen.empty()) {
            ConsoleError(p, p.Catalogue.Text("NoUsersSelect"));
            return;
        }
        // Cancelling gives no paths, and each OfferFilesTo call below then returns at once.
        const QStringList paths = ChooseFiles(p, window, nicks);
        for (const UserEntry& entry : chosen) OfferFilesTo(p, entry.Nick, entry.Address, paths);
    });

    auto* key = new QShortcut(kFilesKey, &window);
    QObject::connect(key, &QShortcut::activated, &window, [&p] { p.Strip->FocusNewest(); });
    SetOwnKey(*p.Strip, kFilesKey);
}

// The hooks are cleared first, so neither can call into objects being freed. The resets then run
// against the order of creation, because each object refers to the one made before it. The strip
// stays, as the chat panel owns it.
void UnwireFiles(WindowParts& p) {
    if (p.Screen) p.Screen->FileOfferShown = nullptr;
    if (p.Messages) p.Messages->PageChanged = nullptr;
    p.FileView.reset();
    p.Files.reset();
    p.Transfers.reset();
}

} // namespace kelvo
