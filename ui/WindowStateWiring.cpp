#include "ui/WindowStateWiring.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "chat/ChatConsole.h"
#include "chat/EventPresenter.h"
#include "chat/WindowState.h"
#include "platform/cp1251_qt.h"
#include "ui/CaptionKeys.h"
#include "ui/MessageTabs.h"
#include "ui/ProgramMenu.h"
#include "ui/Properties.h"
#include "ui/WindowParts.h"
#include "ui/WindowStatus.h"
#include "ui_MainWindow.h"

namespace kelvo {

void WireStatusAndState(Ui::MainWindow& ui, QWidget& window, WindowParts& p) {
    p.StateRules = std::make_unique<WindowState>(p.IniPath);
    p.Program = std::make_unique<ProgramMenu>(window, p);
    p.Status = std::make_unique<WindowStatus>(window, *ui.StatusButton, *ui.SoundButton, *p.StatusMenu, p);
    p.Status->StatusIconShown = [&p](int index) {
        if (p.Program) p.Program->ShowStatusIcon(index);
    };
    p.Program->ShowStatusIcon(StatusIconIndex(p.Status->Modes().ChosenStatus()));

    // The program menu in the window itself, at the toolbar's end: where
    // the desktop has no tray this is its only place.
    auto* programButton = new QToolButton(ui.ToolBar);
    programButton->setObjectName(QStringLiteral("ProgramMenuButton"));
    programButton->setAutoRaise(true);
    programButton->setPopupMode(QToolButton::InstantPopup);
    programButton->setIcon(p.Images.Button(ButtonPicture::Program));
    const std::string hintKey = std::string(CaptionKeyOf(kMainWindowSection, "ProgramMenuButton")) + ".Hint";
    programButton->setToolTip(FromCp1251(p.Captions.Caption(kMainWindowSection, hintKey, "Kelvo")));
    programButton->setMenu(&p.Program->Menu());
    ui.ToolBar->layout()->addWidget(programButton);
    // The same picture on the window's frame and in the task bar.
    window.setWindowIcon(p.Images.Button(ButtonPicture::Program));

    QObject::connect(ui.ExitButton, &QToolButton::clicked, &window, [&p] {
        if (p.StateRules) p.StateRules->SetExiting();
    });

    // The settings dialog: made on first use, shown modally.
    QObject::connect(ui.SettingsButton, &QToolButton::clicked, &window, [&window, &p] {
        if (!p.SettingsDialog) p.SettingsDialog = new Properties(window, p);
        p.SettingsDialog->show();
        p.SettingsDialog->raise();
        p.SettingsDialog->activateWindow();
    });

    // What the window shows of a private message, a message to all or a
    // bell may also become a desktop notice.
    p.Presenter->Notify = [&p](NoticeEvent event, const std::string& nick, const std::string& text,
                               const Conversation& conversation) {
        std::string page;
        if (conversation.Kind == ConversationKind::Channel) page = conversation.Channel;
        else if (conversation.Kind != ConversationKind::Console) page = p.Messages->PageOf(conversation);
        p.Program->Notice(event, nick, text, page);
    };

    if (p.Settings.StartHidden && !p.Program->Tray())
        p.Console->Add("#^666666" + p.Catalogue.Text("NoTrayStartShown"));
}

bool StartsHidden(const WindowParts& p) {
    return WindowState::StartsHidden(p.Settings.StartHidden, p.Program && p.Program->Tray());
}

void WindowActivationChanged(WindowParts& p, QWidget& window, const QEvent& event) {
    if (!p.Status || !p.StateRules) return;
    // The status follows the user in and out of the program (WindowStatus'
    // ProgramFocus); here only the moves between the program's own windows.
    if (event.type() == QEvent::WindowActivate) {
        if (p.DeactivatedToOwnWindow) {
            p.DeactivatedToOwnWindow = false;
            p.StateRules->ActivatedFromOwnWindow();
        }
    } else if (event.type() == QEvent::WindowDeactivate) {
        // Qt has already made the new window the active one.
        QWidget* now = QApplication::activeWindow();
        if (now && now != &window) {
            p.DeactivatedToOwnWindow = true;
            p.StateRules->DeactivatedToOwnWindow();
        }
    } else if (event.type() == QEvent::WindowStateChange && window.isMinimized() && !p.Status->Modes().WindowActive()) {
        // Where the desktop takes the focus away before it minimises the
        // window, the minimising comes second: it still counts as the
        // deactivation while minimised, an activation.
        p.Status->MinimisedWhileOut();
    }
}

void WindowShown(WindowParts& p) {
    if (p.StateRules) p.StateRules->ActivatedFromOwnWindow();
}

void WindowHidden(WindowParts& p) {
    if (!p.StateRules) return;
    const WindowState::HideSteps steps = p.StateRules->StepsToHide(p.SettingsDialog != nullptr);
    if (steps.CloseSettingsDialog) {
        p.SettingsDialog->close();
        p.SettingsDialog->deleteLater();
        p.SettingsDialog = nullptr;
    }
    // Minimising has no meaning for a hidden window here: it has no task-bar
    // button to leave behind, and the tray icon brings it back.
}

void ReleaseStatusAndState(WindowParts& p) {
    delete p.SettingsDialog;
    p.SettingsDialog = nullptr;
    p.Status.reset();
    p.Program.reset();
    p.StateRules.reset();
}

} // namespace kelvo
