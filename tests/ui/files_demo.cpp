// files_demo: the window as the program runs it (on the network of its
// namespace, from a folder with its chat.ini), plus the one thing a script
// needs that a bare X server cannot give: files dragged in from a file
// manager. Without one on the display, the drag is made here, as the
// file manager's would arrive: the same drag events, sent to the user
// list. Everything else (clicks, keys, pictures) the script does from
// outside, as a user would. Not a test; scripts/files_demo.sh runs it.
//
//   files_demo FOLDER        then lines on its input:
//   hover NICK PATH...       files dragged over NICK's entry, not let go
//   drop NICK PATH...        the files dropped onto NICK's entry

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "chat/EngineHost.h"
#include "chat/SoundPlayer.h"
#include "platform/cp1251_qt.h"
#include "ui/MainWindow.h"

namespace {

class SilentPlayer : public kelvo::SoundPlayer {
public:
    void Play(const std::string&) override {}
};

// The drag of a file manager: its data lives from the first move to the drop.
class FakeFileManager {
public:
    explicit FakeFileManager(QListWidget& list) : list_(list) {}

    void Run(const std::string& line) {
        std::istringstream words(line);
        std::string command, nick, path;
        words >> command >> nick;
        QList<QUrl> urls;
        while (words >> path) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        QListWidgetItem* entry = nullptr;
        for (int row = 0; row < list_.count(); ++row)
            if (kelvo::ToCp1251(list_.item(row)->text()) == nick) entry = list_.item(row);
        if (!entry || urls.isEmpty() || (command != "hover" && command != "drop")) {
            std::printf("files_demo: cannot %s\n", line.c_str());
            std::fflush(stdout);
            return;
        }
        const QPoint at = list_.visualItemRect(entry).center();
        QWidget& target = *list_.viewport();
        if (!data_) {
            data_ = std::make_unique<QMimeData>();
            data_->setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, data_.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, data_.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &move);
        }
        if (command == "drop") {
            QDropEvent drop(QPointF(at), Qt::CopyAction, data_.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &drop);
            std::printf("files_demo: dropped %s\n", drop.isAccepted() ? "and taken" : "but refused");
            std::fflush(stdout);
            data_.reset();
        }
    }

private:
    QListWidget& list_;
    std::unique_ptr<QMimeData> data_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: files_demo FOLDER (then hover/drop lines on its input)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    kelvo::EngineHost host;
    SilentPlayer player;
    kelvo::MainWindow window(kelvo::WindowOutside{host, player, argv[1], {}, {}, false});
    if (!window.Create()) return 1;
    window.show();

    FakeFileManager files(*window.findChild<QListWidget*>(QStringLiteral("UserList")));
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            window.close();
            QCoreApplication::quit();
            return;
        }
        files.Run(line);
    });
    QObject::connect(&window, &kelvo::MainWindow::Closed, &app, &QCoreApplication::quit);
    std::printf("files_demo: started\n");
    std::fflush(stdout);
    return app.exec();
}
