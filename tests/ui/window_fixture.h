#pragma once
// The main window built offscreen in a fresh program folder, running its
// chat session on the simulated LAN (host 192.0.2.1), with bare engines as
// the other peers, a sound player that only records, and a link opener
// that only records.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/SoundPlayer.h"
#include "richtext/RichTextControl.h"
#include "platform/cp1251_qt.h"
#include "platform/temp_folder.h"
#include "sim_peers.h"
#include "sim_session.h"
#include "ui/MainWindow.h"
#include "view/PageStore.h"
#include "view/widgets_app.h"

namespace kelvo::testing {

class RecordingPlayer : public SoundPlayer {
public:
    void Play(const std::string& path) override { Played.push_back(path); }
    std::vector<std::string> Played;
};

// A host whose interface list cannot be read: the network start-up fails.
class FailingSessionHost : public sim::SimSessionHost {
public:
    using SimSessionHost::SimSessionHost;
    std::string InterfaceList() const override { throw std::runtime_error("no interface list"); }
};

inline std::string ShippedData(const std::string& name) {
    std::ifstream in(std::string(KELVO_SOURCE_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every event sound set to play its file from the folder's "sounds".
inline const char* kAllSoundsOn =
    "[SOUNDS]\r\nmute=0\r\n"
    "on_join_network=1\r\njoin_network_src=join_network.wav\r\n"
    "on_leave_network=1\r\nleave_network_src=leave_network.wav\r\n"
    "on_topic_change=1\r\ntopic_change_src=topic_change.wav\r\n"
    "on_chat_line=1\r\nchat_line_src=chat_line.wav\r\n"
    "on_message=1\r\nmessage_src=message.wav\r\n"
    "on_mass_message=1\r\nmass_message_src=mass_message.wav\r\n"
    "on_confirm=1\r\nconfirm_src=confirm.wav\r\n";

class WindowOnLan : protected WithWidgetsApp {
public:
    WindowOnLan() {
        WidgetsApp();
        for (const char* name : {"russian.lng", "english.lng"}) folder.Write(name, ShippedData(name));
        std::filesystem::create_directory(folder.File("sounds"));
        for (const char* event : {"join_network", "leave_network", "topic_change", "chat_line", "message",
                                  "mass_message", "confirm"})
            folder.Write(std::string("sounds/") + event + ".wav", "RIFF");
        ownHost = &lan.AddHost("192.0.2.1");
    }
    ~WindowOnLan() { window.reset(); }

    // A bare engine on the LAN, started as the program starts one.
    sim::SimHost& AddPeer(const std::string& nick, const std::string& address) {
        sim::SimHost& peer = lan.AddHost(address);
        sim::StartPeer(peer, nick);
        return peer;
    }

    // What the window left for the event loop (the user list's rebuild).
    static void Settle() { QCoreApplication::processEvents(); }

    // The window system's focus going to another program (no window of
    // this one), and coming back to the main window, as a desktop reports
    // them; the offscreen platform has no other program to give it to.
    void FocusElsewhere() const {
        emit qGuiApp->focusWindowChanged(nullptr);
        QCoreApplication::processEvents();
    }
    void FocusWindow() const {
        emit qGuiApp->focusWindowChanged(window->windowHandle());
        QCoreApplication::processEvents();
    }

    void WriteIni(const std::string& text) { folder.Write("chat.ini", text); }

    // Builds the window and runs its start-up; shows it unless asked not to.
    bool Start(bool show = true, bool failingHost = false) {
        if (failingHost) host = std::make_unique<FailingSessionHost>(*ownHost);
        else host = std::make_unique<sim::SimSessionHost>(*ownHost);
        WindowOutside outside{*host, player, folder.Path(), [this](const QUrl& url) { opened.push_back(url); }, {}, false};
        outside.RunningPrograms = [this] { return running; };
        outside.WatchScreenSaver = false;
        outside.LocaleLanguage = desktopLanguage;
        outside.FilePort = filePort;
        outside.DownloadFolder = downloadFolder;
        outside.ChooseFiles = chooseFiles;
        outside.ChooseSavePath = chooseSavePath;
        window = std::make_unique<MainWindow>(std::move(outside));
        const bool started = window->Create();
        if (started && show) window->show();
        lan.RunFor(300);
        Settle();
        return started;
    }

    // Makes the window the active one, as the desktop does when it is
    // clicked or shown; false when it never became active.
    bool Activate() const {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // Keys as a keyboard sends them: to the widget that has the focus,
    // whichever that is.
    static QWidget* Focused() { return QApplication::focusWidget(); }
    static void KeyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = Focused();
        if (!focused) {
            ADD_FAILURE() << "no widget has the keyboard focus";
            return;
        }
        QTest::keyClick(focused, key, modifiers);
    }
    static void TypeToFocus(const char* text) {
        QWidget* focused = Focused();
        if (!focused) {
            ADD_FAILURE() << "no widget has the keyboard focus";
            return;
        }
        if (*text) QTest::keyClicks(focused, QString::fromUtf8(text));
    }

    template <class T>
    T* Find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QTabBar& Channels() const { return *Find<QTabBar>("ChannelTabBar"); }
    QTabBar& Messages() const { return *Find<QTabBar>("MessageTabBar"); }
    RichTextControl& View() const { return *Find<RichTextControl>("ChatView"); }
    RichTextControl& Composer() const { return *Find<RichTextControl>("ComposerEdit"); }
    PageStore& ChannelStore() const { return *window->Parts().ChannelStore; }
    PageStore& MessageStore() const { return *window->Parts().MessageStore; }

    std::vector<std::string> TabTexts(const QTabBar& row) const {
        std::vector<std::string> texts;
        for (int i = 0; i < row.count(); ++i) texts.push_back(ToCp1251(row.tabText(i)));
        return texts;
    }
    int Icon(const PageStore& store, const std::string& page) const { return store.PageByName(page)->IconIndex; }
    // Everything a page holds, shown or waiting.
    std::string PageText(PageStore& store, const std::string& page) const {
        std::string text;
        if (store.PageIndex(page) == store.Current) text = store.Control->Text();
        for (const std::string& line : store.PageByName(page)->Pending) text += line;
        return text;
    }
    // The title the desktop shows.
    std::string ShownTitle() const {
        window->winId();  // a window never shown gets its desktop window now
        return ToCp1251(window->windowHandle()->title());
    }

    TempFolder folder;
    sim::SimLan lan;
    sim::SimHost* ownHost = nullptr;
    std::unique_ptr<sim::SimSessionHost> host;
    RecordingPlayer player;
    std::vector<QUrl> opened;
    // The running programs the status rules see.
    std::vector<std::string> running;
    // The language file of the desktop's locale; empty: russian.lng.
    std::string desktopLanguage;
    // Files: the window's TCP port (-1: chat.ini's), where Save puts
    // files, and what stands for the file dialogs.
    int filePort = -1;
    QString downloadFolder;
    std::function<QStringList(const QString&)> chooseFiles;
    std::function<QString(const QString&)> chooseSavePath;
    std::unique_ptr<MainWindow> window;
};

} // namespace kelvo::testing
