/*
 * Ties the window's widgets to the parts that do the work and carries the window through its life.
 * Create runs the start-up first and wires the controls only if that succeeded, since the wiring
 * uses the parts it made. Show and hide events then switch the page stores on and off, closeEvent
 * ends the session's work once, and Destroy unwires and frees everything once. The flags created_,
 * closed_ and destroyed_ keep these steps from running too early or twice.
 */
#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>

#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/EventPresenter.h"
#include "chat/HistoryRecorder.h"
#include "ui/ChannelTabs.h"
#include "ui/ChatViewMouse.h"
#include "ui/ComposerWiring.h"
#include "ui/ConsoleSnippetsMenu.h"
#include "ui/FileWiring.h"
#include "ui/FindBar.h"
#include "ui/KeyboardAccess.h"
#include "ui/LinkClicks.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowStartup.h"
#include "ui/WindowStateWiring.h"
#include "ui_MainWindow.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// Calls back when a mouse button is released over a widget that would
// otherwise not react to it (the right button over a tool button).
class ReleaseWatch : public QObject {
public:
    // The watched widget is the parent, so the watcher is deleted with it and a plain new at the
    // caller is enough.
    ReleaseWatch(QWidget& widget, Qt::MouseButton button, std::function<void()> released)
        : QObject(&widget), button_(button), released_(std::move(released)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == button_ && released_)
            released_();
        // The release is passed on after the callback, so the widget still handles it as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::MouseButton button_;
    std::function<void()> released_;
};

} // namespace

MainWindow::MainWindow(WindowOutside outside, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()), parts_(std::make_unique<WindowParts>(std::move(outside))) {
    ui_->setupUi(this);
    startup_ = std::make_unique<WindowStartup>(*ui_, *this, *parts_);
}

MainWindow::~MainWindow() { Destroy(); }

bool MainWindow::Create() {
    // Set before the start-up runs, so that Destroy also does its clearing up for a start-up that
    // failed.
    created_ = true;
    if (!startup_->Create()) return false;
    Wire();
    parts_->FullSave = [this] { startup_->FullSave(); };
    WireStatusAndState(*ui_, *this, *parts_);
    WireKeyboardAccess(*ui_, *this, *parts_);
    return true;
}

bool MainWindow::StartHidden() const { return StartsHidden(*parts_); }

void MainWindow::FocusComposer() {
    // A hidden window is left alone; showEvent calls this again once the window is up.
    if (isVisible()) ui_->ComposerEdit->setFocus();
}

void MainWindow::Wire() {
    WindowParts& p = *parts_;
    Ui::MainWindow& ui = *ui_;
    WireComposer(ui, *this, p);
    WireFiles(ui, *this, p);
    auto focusComposer = [this] { FocusComposer(); };
    p.Channels->FocusComposer = focusComposer;
    p.Messages->FocusComposer = focusComposer;
    p.Links->FocusComposer = focusComposer;
    p.ViewMouse->FocusComposer = focusComposer;

    // The handlers hold a reference to the parts and look up the member at each signal. Passing
    // this as the context is what lets Destroy cut them all with one disconnect for each child.
    connect(ui.ChannelTabBar, &QTabBar::currentChanged, this, [&p](int index) { p.Channels->RowChanged(index); });
    connect(ui.ChannelTabBar, &TabRowBar::MousePressed, this, [&p] { p.Channels->MousePressed(); });
    connect(ui.MessageTabBar, &QTabBar::currentChanged, this, [&p](int index) { p.Messages->RowChanged(index); });
    connect(ui.MessageTabBar, &TabRowBar::MousePressed, this, [&p] { p.Messages->MousePressed(); });
    connect(ui.MessageTabBar, &TabRowBar::MouseReleased, this,
            [&p](Qt::MouseButton button, const QPoint& at) { p.Messages->MouseReleased(button, at); });
    connect(ui.CloseMessageAction, &QAction::triggered, this, [&p] { p.Messages->CloseCurrent(); });
    connect(ui.SendMessageAction, &QAction::triggered, this, [&p] { p.Messages->SendAndClose(); });
    connect(ui.CopyToComposerAction, &QAction::triggered, this, [&p] { p.ViewMouse->CopyToComposer(); });
    connect(ui.ClearViewAction, &QAction::triggered, this, [&p] { p.ViewMouse->Clear(); });

    connect(ui.RefreshButton, &QToolButton::clicked, this, [&p] {
        p.Session->SendNickList();
    });
    connect(ui.MessageButton, &QToolButton::clicked, this, [&p] {
        if (p.OpenMessagePage) p.OpenMessagePage(false);
    });
    connect(ui.MultiAddressButton, &QToolButton::clicked, this, [&p] {
        if (p.OpenMessagePage) p.OpenMessagePage(true);
    });
    connect(ui.TopicButton, &QToolButton::clicked, this, [&p] {
        if (p.EditTopic) p.EditTopic();
    });
    // The selected channel's topic shown again, as a topic change shows it.
    new ReleaseWatch(*ui.TopicButton, Qt::RightButton, [&p] {
        const int selected = p.Channels->Selected();
        // An index of 0 or below, such as the -1 of an empty tab row, is not looked up as a
        // channel.
        if (selected <= 0) return;
        const std::string channel = p.Channels->Name(selected);
        if (const auto topic = p.Session->Topic(channel)) p.Presenter->ShowTopic(*topic);
    });
    // Ctrl+F: the find bar above the chat view.
    p.Find = new FindBar(*ui.ChatView, *p.History, p.Catalogue, ui.ViewPanel);
    ui.ViewPanelLayout->insertWidget(0, p.Find);
    p.Find->Closed = focusComposer;
    auto* find = new QShortcut(kFindKey, this);
    connect(find, &QShortcut::activated, this, [&p] { p.Find->Open(); });
    // Runs at every opening of the menu, so FillConsoleSnippets is also given a menu it has filled
    // before.
    connect(p.ConsoleMenu, &QMenu::aboutToShow, this, [this, &p, &ui] {
        FillConsoleSnippets(*p.ConsoleMenu, p.Images.Icon(static_cast<int>(IconRole::Console)),
                            [this, &ui](const std::string& snippet) {
                                ui.ComposerEdit->ReplaceSelection(snippet);
                                FocusComposer();
                            });
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. The pages were not put away for that, so nothing is brought back. The other checks
    // cover a window shown before its parts exist or after a failed start-up.
    if (event->spontaneous() || !created_ || parts_->StartupFailed || !parts_->Session) return;
    WindowParts& p = *parts_;
    p.Users->SetShown(true);
    // The counterpart of hideEvent: each store is marked as shown and its current page is put back
    // into the control, where hiding saved it.
    for (PageStore* store : {p.ChannelStore.get(), p.MessageStore.get()}) {
        store->Shown = 1;
        store->ShowPageAt(store->Current);
    }
    p.ChannelStore->ScrollToEnd();
    WindowShown(p);
    FocusComposer();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding can happen when the start-up never got as far as the stores, so the parts are tested
    // before use.
    if (event->spontaneous() || !parts_->ChannelStore || !parts_->MessageStore) return;
    if (parts_->Users) parts_->Users->SetShown(false);
    for (PageStore* store : {parts_->ChannelStore.get(), parts_->MessageStore.get()}) {
        store->Shown = 0;
        store->SavePageAt(store->Current);
    }
    WindowHidden(*parts_);
}

bool MainWindow::event(QEvent* event) {
    // Only a floating window has a size of its own. A resize to the full screen on maximizing is
    // passed on with false, so it can be told from one made by the user.
    const bool floating = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (event->type() == QEvent::WindowActivate)
        parts_->WindowSize.Focused();
    else if (event->type() == QEvent::Paint)
        parts_->WindowSize.FrameShown();
    else if (event->type() == QEvent::Resize)
        parts_->WindowSize.Resized(width(), height(), floating);
    else if (event->type() == QEvent::WindowStateChange && !floating)
        parts_->WindowSize.LeftFloating();
    // The size tracking above runs at any time, but this call needs the wired parts, and events
    // still arrive before Create and after Destroy.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::WindowStateChange)
        if (created_ && !destroyed_) WindowActivationChanged(*parts_, *this, *event);
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closed_ && created_) {
        // Set before startup_->Close(), so that a second close, even one arriving while the first
        // is at work, is simply accepted and Closed is emitted once.
        closed_ = true;
        startup_->Close();
        event->accept();
        emit Closed();
        return;
    }
    event->accept();
}

// The destructor calls this too, so an earlier explicit call makes that one do nothing.
void MainWindow::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // Nothing the controls still say may reach the parts being freed.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    // Undone in the reverse order of Create: files, then the composer, then what the start-up
    // made, which the first two still use.
    if (created_) {
        UnwireFiles(*parts_);
        UnwireComposer(*parts_);
        startup_->Destroy();
    }
}

} // namespace kelvo
