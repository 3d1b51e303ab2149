/*
 * Builds one menu of program commands and shares it between the main window and, where the desktop
 * has one, a tray icon; a chosen entry comes back as a queued call to Run, which dispatches it.
 * Notices go the other way: Notice asks NoticeFor whether one is due, ShowNotice hands it to the
 * tray or to the notification service, and a click on it ends in OpenNoticePage. The boxes, the
 * update's start and the notice output are replaceable functions that the constructor fills with
 * defaults. The window and WindowParts are held by reference and have to outlive their use here.
 */
#include "ui/ProgramMenu.h"

#include <QDBusConnection>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <unistd.h>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/cp1251_qt.h"
#include "ui/CaptionKeys.h"
#include "ui/ChannelTabs.h"
#include "ui/MessageTabs.h"
#include "ui/SessionNotices.h"
#include "ui/WindowParts.h"
#include "ui/WindowScreen.h"
#include "ui/WindowStatus.h"
#include "update/HelpPage.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {


} // namespace

ProgramMenu::ProgramMenu(QWidget& window, WindowParts& parts)
    : QObject(&window), window_(window), parts_(parts), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("ProgramMenu"));
    for (const ProgramMenuEntry& entry : WindowState::ProgramMenu()) {
        if (entry.Command == ProgramCommand::Separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromLatin1(entry.Caption));
        // The object name is what ApplyCaptions matches against the entries, so it has to be set
        // before that call.
        action->setObjectName(QString::fromLatin1(entry.Name));
        // The queued lambda runs after this loop has ended, so it holds the command by value
        // instead of the loop's reference.
        const ProgramCommand command = entry.Command;
        // Queued: a message box must not open inside the menu's own loop.
        connect(action, &QAction::triggered, this, [this, command] { Run(command); }, Qt::QueuedConnection);
    }
    ApplyCaptions();

    Tell = [this](const std::string& title, const std::string& text) {
        QMessageBox::information(&window_, FromCp1251(title), FromCp1251(text));
    };
    // Whatever is not the Yes button, closing the box included, counts as a refusal.
    AskYesNo = [this](const std::string& title, const std::string& question) {
        return QMessageBox::question(&window_, FromCp1251(title), FromCp1251(question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    StartUpdate = [](const SelfUpdateRequest& request) { return StartSelfUpdate(request); };
    UpdatesItselfHere = [](const std::string& programFolder) {
        return UpdatesItself(programFolder, ExecutableFolder());
    };

    // The tray is looked for once, here; from then on a null tray_ is how the other methods know
    // there is none.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(QStringLiteral("Kelvo"));
        // The icon does not take ownership of the menu. tray_ is declared after menu_ and so is
        // destroyed first, which keeps the icon from pointing at a deleted menu.
        tray_->setContextMenu(menu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) ShowOrHide();
        });
        // messageClicked carries no data, so the click is answered from the notice stored when the
        // message was shown.
        connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] { OpenNoticePage(lastTrayNotice_); });
        tray_->show();
    }
    ShowNotice = [this](const DesktopNotice& notice) {
        // The tray icon hands its message to the same notification
        // services, which read the body as markup.
        if (tray_) {
            lastTrayNotice_ = notice;
            tray_->showMessage(FromCp1251(notice.Title), NoticeBodyMarkup(notice),
                               parts_.Images.Button(ButtonPicture::Program));
        } else {
            // Made at the first notice: the start-up does without the bus.
            if (!sessionNotices_) NotifyOn(QDBusConnection::sessionBus());
            sessionNotices_->Show(notice);
        }
    };
}

// Defined here because the header only forward-declares QMenu, QSystemTrayIcon and SessionNotices,
// and unique_ptr needs the complete types to delete them.
ProgramMenu::~ProgramMenu() = default;

// Replaces an earlier SessionNotices together with its bus. A call before the first notice also
// keeps the session bus from being used, since the default ShowNotice makes its own object only
// while this one is null.
void ProgramMenu::NotifyOn(const QDBusConnection& bus) {
    sessionNotices_ = std::make_unique<SessionNotices>(
        bus, parts_.Images.Button(ButtonPicture::Program).pixmap(48).toImage());
    sessionNotices_->Clicked = [this](const DesktopNotice& notice) { OpenNoticePage(notice); };
}

// The window comes up first whatever the notice holds. A channel then wins over a page, and with
// both empty the console is shown.
void ProgramMenu::OpenNoticePage(const DesktopNotice& notice) {
    Restore();
    if (!notice.Channel.empty()) {
        if (parts_.Screen) parts_.Screen->SelectChannel(notice.Channel);
        return;
    }
    if (notice.Page.empty()) {
        if (parts_.Screen) parts_.Screen->ActivateConsole();
        return;
    }
    if (!parts_.MessageStore || !parts_.Messages) return;
    const int index = parts_.MessageStore->PageIndex(notice.Page);
    // An index of zero or below selects nothing, so the tabs stay as they were.
    if (index > 0) parts_.Messages->Select(index);
}

// Finds each action's entry by object name and passes the built-in caption to the lookup, not the
// text now shown, so a second language change starts from the same input as the first.
void ProgramMenu::ApplyCaptions() {
    for (QAction* action : menu_->actions()) {
        if (action->isSeparator()) continue;
        const std::string name = action->objectName().toStdString();
        for (const ProgramMenuEntry& entry : WindowState::ProgramMenu())
            if (name == entry.Name)
                action->setText(FromCp1251(parts_.Captions.Caption(
                    kMainWindowSection, CaptionKeyOf(kMainWindowSection, name), entry.Caption)));
    }
}

void ProgramMenu::ShowStatusIcon(int iconIndex) {
    if (tray_) tray_->setIcon(parts_.Images.Icon(iconIndex));
}

void ProgramMenu::Run(ProgramCommand command) {
    switch (command) {
    case ProgramCommand::About: Tell("Kelvo", WindowState::AboutText()); break;
    case ProgramCommand::Help: OpenHelp(); break;
    case ProgramCommand::Update: Update(); break;
    case ProgramCommand::Restore: Restore(); break;
    case ProgramCommand::Exit:
        // close() delivers the close event before it returns, so the exit has to be marked ahead
        // of it.
        if (parts_.StateRules) parts_.StateRules->SetExiting();
        window_.close();
        break;
    case ProgramCommand::Separator: break;
    }
}

// showNormal brings back a hidden window as well as a minimised one; raising and activating it
// then ask for the top place and the focus.
void ProgramMenu::Restore() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void ProgramMenu::ShowOrHide() {
    // Qt counts a minimised window as visible. Without the second test a click on the icon would
    // hide such a window instead of bringing it up.
    if (window_.isVisible() && !window_.isMinimized()) window_.hide();
    else Restore();
}

// The help page in the user's language: the program folder's, else the
// install's (a copy from the package keeps it in its share folder).
void ProgramMenu::OpenHelp() {
    const std::string page = FindHelpPage(parts_.Outside.ProgramFolder, ExecutableFolder(), parts_.Settings.Language);
    if (page.empty()) {
        Tell("Kelvo", parts_.Catalogue.Format("NoHelpPage", {HelpPageFile(parts_.Settings.Language)}));
        return;
    }
    if (parts_.Outside.OpenUrl) parts_.Outside.OpenUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

void ProgramMenu::Update() {
    const MessageCatalogue& texts = parts_.Catalogue;
    const std::string title = texts.Text("QUpdate");
    const std::string programFolder = parts_.Outside.ProgramFolder;
    // Settled before the question, so the user is not asked to confirm an update this copy will
    // not start.
    if (!UpdatesItselfHere(programFolder)) {
        Tell(title, texts.Text("UpdateByPackageManager"));
        return;
    }
    if (!AskYesNo(title, texts.Text("ConfirmUpdate"))) return;
    SelfUpdateRequest request;
    request.ProgramFolder = programFolder;
    request.ProcessId = static_cast<long>(::getpid());
    // Read from the file on disk at this moment, not from the settings held in memory.
    request.Settings = ReadUpdateSettings(IniFile(parts_.IniPath).Document());
    request.Language = parts_.Settings.Language;
    const SelfUpdateResult result = StartUpdate(request);
    switch (result.Status) {
    case SelfUpdateStatus::Started:
        // Only now: after a failed start the window goes on as before.
        if (parts_.StateRules) parts_.StateRules->SetExiting();
        window_.close();
        return;
    case SelfUpdateStatus::NoServer: Tell(title, texts.Text("UpdateNoServer")); return;
    case SelfUpdateStatus::UnusableSettings: Tell(title, texts.Text("UpdateBadSettings")); return;
    case SelfUpdateStatus::CannotCreateFile: Tell(title, "Cannot create file " + result.Path); return;
    case SelfUpdateStatus::CannotStart: Tell(title, texts.Format("UpdateNotStarted", {result.Error})); return;
    }
}

// Without a Status the program counts as not focused. NoticeFor makes the decision; an empty
// result, or an emptied ShowNotice, ends the matter here.
void ProgramMenu::Notice(NoticeEvent event, const std::string& nick, const std::string& text,
                         const std::string& page) {
    const NoticeSettings settings{parts_.Settings.ShowBalloonIfNotFocused};
    // Focused: one of the program's windows has the window system's focus.
    const bool focused = parts_.Status && parts_.Status->InProgram();
    const auto notice = NoticeFor(event, settings, focused, nick, text, page);
    if (notice && ShowNotice) ShowNotice(*notice);
}

} // namespace kelvo
