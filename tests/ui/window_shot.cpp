// window_shot: pictures of the main window, built offscreen on the
// simulated LAN with a few peers talking, for looking at the window without
// a display or a network.
//
//   QT_QPA_PLATFORM=offscreen window_shot <folder> [language file] [scale]
//
// Writes <folder>/channel.png (a channel with colours, smileys and nick
// links), console.png (with the answer to "/help") and private.png (an incoming private message tab,
// answered above the quote), composer_single.png and composer_multi.png,
// smileys.png (the composer menu's smileys), colours.png (the colour menu),
// status_menu.png and program_menu.png (the menus as they open),
// input_box.png and question.png (the status pick's input box and the
// program's question, as they wait for the user), tip_<part>.png (tips
// naming the parts' keys), nick_focused.png, and settings1.png to
// settings5.png (the settings dialog's tabs; the last lists neighbours, one
// of them refused, and shows why an entry typed there was not added).

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "chat/SoundPlayer.h"
#include "net/ProtocolEngine.h"
#include "platform/cp1251_qt.h"
#include "platform/temp_folder.h"
#include "sim_peers.h"
#include "sim_session.h"
#include "ui/MainWindow.h"
#include "ui/MessageTabs.h"
#include "ui/ChannelTabs.h"
#include "ui/ProgramMenu.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include "ui/ComposerPanel.h"
#include "ui/WindowParts.h"
#include "ui/WindowStatus.h"
#include "chat/ConsoleCommands.h"
#include "chat/StatusModes.h"
#include "richtext/RichTextControl.h"
#include "view/PageStore.h"


namespace {

class SilentPlayer : public kelvo::SoundPlayer {
public:
    void Play(const std::string&) override {}
};

void CopyData(const std::string& to) {
    for (const char* name : {"chat.ini", "russian.lng", "english.lng", "smiles.bmp"})
        std::filesystem::copy_file(std::string(KELVO_SOURCE_DATA) + "/" + name, to + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

void AppendIni(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::string Cp(const char* utf8) { return kelvo::ToCp1251(QString::fromUtf8(utf8)); }

bool Save(QWidget& window, const QString& file) {
    QApplication::processEvents();
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shot <folder> [language file] [scale]\n");
        return 2;
    }
    if (argc > 3) qputenv("QT_SCALE_FACTOR", argv[3]);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    kelvo::TempFolder folder;
    CopyData(folder.Path());
    // The settings dialog writes the autostart entry: into the scratch folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.File("config")));
    std::string settings = "[Main]\r\nMyName=ann\r\nChanelHotNik=1\r\nMyColor=8B0000\r\n";
    if (argc > 2) settings += std::string("Language=") + argv[2] + "\r\n";
    settings += "[Network]\r\nNeighbours=198.51.100.0/24,203.0.113.7,office.example\r\n";
    // The shipped chat.ini has only the smiley table: the window's keys go
    // into a section of their own at its end.
    AppendIni(folder.File("chat.ini"), "\r\n" + settings);

    kelvo::sim::SimLan lan;
    kelvo::sim::SimHost& own = lan.AddHost("192.0.2.1");
    kelvo::sim::SimSessionHost host(own);
    kelvo::sim::SimHost& bob = lan.AddHost("192.0.2.2");
    kelvo::sim::SimHost& mia = lan.AddHost("192.0.2.3");
    kelvo::sim::SimHost& max = lan.AddHost("192.0.2.4");
    kelvo::sim::StartPeer(bob, "bob");
    kelvo::sim::StartPeer(mia, Cp("Мия"));
    kelvo::sim::StartPeer(max, "Max");
    max.Engine().SetStatusText(Cp("обедаю"));
    max.Engine().SetStatus(kelvo::PeerStatus::DoNotDisturb);

    SilentPlayer player;
    kelvo::MainWindow window(kelvo::WindowOutside{host, player, folder.Path(), {}, {}, false});
    if (!window.Create()) return 1;
    window.show();
    lan.RunFor(500);

    const uint32_t now = kelvo::UnixSeconds(lan.Now());
    bob.Engine().SetTopic("Main", Cp("Обсуждаем релиз :)"), now, bob.Now());
    lan.RunFor(200);
    bob.Engine().SendChatLine("Main", Cp("привет всем :) #^0000FFсиний#^000000 и #^008000зелёный"), "192.0.2.255");
    lan.RunFor(100);
    mia.Engine().SendChatLine("Main", Cp("Привет, bob! Как дела? :D"), "192.0.2.255");
    lan.RunFor(100);
    max.Engine().SendChatLine("Main", Cp("Ссылка: https://example.org/kelvo — смотрите ;)"), "192.0.2.255");
    lan.RunFor(100);
    bob.Engine().SendChatLine("Cs", "gg", "192.0.2.255");
    mia.Engine().SendPrivate("ann", Cp("Зайди ко мне, есть вопрос по отчёту."), "192.0.2.1");
    lan.RunFor(500);

    bool ok = Save(window, out + "/channel.png");
    window.Parts().Channels->Select(0);
    window.Parts().Commands->Run("/help");
    ok = Save(window, out + "/console.png") && ok;
    window.Parts().Channels->Select(1);
    window.Parts().Messages->Select(1);
    auto& composer = *window.findChild<kelvo::RichTextControl*>("ComposerEdit");
    kelvo::PageStore& messages = *window.Parts().MessageStore;
    composer.SetSelection(0, 0);
    composer.ReplaceSelection(Cp("Сейчас зайду :)"));
    messages.RenderMarkup();
    ok = Save(window, out + "/private.png") && ok;

    window.Parts().Messages->Select(0);
    composer.ReplaceSelection(Cp("#^0000FFвсем привет :) и ;)"));
    messages.RenderMarkup();
    ok = Save(window, out + "/composer_single.png") && ok;
    window.Parts().Composer->ToggleLineMode();
    composer.SetSelection(composer.TextLength(), 0);
    composer.ReplaceSelection(Cp("\r\nвторая строка"));
    messages.RenderMarkup();
    ok = Save(window, out + "/composer_multi.png") && ok;

    auto grabMenu = [&](QMenu& menu, const QString& file) {
        menu.popup(window.mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        const bool saved = menu.grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        menu.hide();
        return saved;
    };
    if (QMenu* smileys = window.Parts().ComposerMenu->findChild<QMenu*>("SmileysMenu"))
        ok = grabMenu(*smileys, out + "/smileys.png") && ok;
    ok = grabMenu(*window.Parts().ComposerMenu, out + "/composer_menu.png") && ok;
    ok = grabMenu(*window.Parts().ColourMenu, out + "/colours.png") && ok;
    // The menus as they open, each on its own.
    auto shootMenu = [&](QMenu& menu, const QString& file) {
        emit menu.aboutToShow();
        menu.popup(QPoint(0, 0));
        const bool saved = Save(menu, file);
        menu.hide();
        return saved;
    };
    ok = shootMenu(*window.Parts().StatusMenu, out + "/status_menu.png") && ok;
    ok = shootMenu(window.Parts().Program->Menu(), out + "/program_menu.png") && ok;

    // A dialog that waits for the user: grabbed once it shows, then closed.
    auto shootModal = [&](const QString& file, const std::function<void()>& open) {
        bool saved = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            watch.stop();
            saved = Save(*dialog, file);
            dialog->reject();
        });
        watch.start();
        open();
        return saved;
    };
    kelvo::WindowStatus& status = *window.Parts().Status;
    ok = shootModal(out + "/input_box.png", [&] { status.Modes().PickStatus(kelvo::PeerStatus::DoNotDisturb, status.Ask); }) && ok;
    status.Modes().PickStatus(kelvo::PeerStatus::Active, {});
    ok = shootModal(out + "/question.png",
                    [&] { window.Parts().Program->AskYesNo("Kelvo", window.Parts().Catalogue.Text("ConfirmUpdate")); }) &&
         ok;
    // The tips naming the keys of the parts Tab does not reach, and the nick
    // box as its key leaves it: focused, its text selected.
    for (const char* name : {"NickBox", "UserList", "ChannelTabBar", "SettingsButton", "MessageButton"}) {
        auto* part = window.findChild<QWidget*>(QString::fromLatin1(name));
        QToolTip::showText(part->mapToGlobal(QPoint(4, 4)), part->toolTip(), part);
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                ok = Save(*top, out + QStringLiteral("/tip_%1.png").arg(QString::fromLatin1(name))) && ok;
        QToolTip::hideText();
    }
    window.findChild<QWidget*>(QStringLiteral("NickBox"))->setFocus(Qt::ShortcutFocusReason);
    ok = Save(window, out + "/nick_focused.png") && ok;

    window.findChild<QToolButton*>(QStringLiteral("SettingsButton"))->click();
    QWidget* dialog = window.Parts().SettingsDialog;
    if (!dialog) return 1;
    auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("Pages"));
    if (auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("NeighbourEntry"))) {
        entry->setText(QStringLiteral("192.0.2.0/24"));
        dialog->findChild<QPushButton*>(QStringLiteral("NeighbourAddButton"))->click();
    }
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        ok = Save(*dialog, out + QStringLiteral("/settings%1.png").arg(i + 1)) && ok;
    }
    return ok ? 0 : 1;
}
