// kelvo: the chat window. Starts from its folder with chat.ini beside it,
// joins the network, and runs until the window closes: by the close
// button, SIGTERM, SIGINT or the end of the desktop session, each of which
// saves the window's settings and says goodbye to the peers.

#include <QApplication>
#include <QDesktopServices>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "chat/EngineHost.h"
#include "chat/LanguageFile.h"
#include "platform/ProgramFolder.h"
#include "ui/MainWindow.h"
#include "ui/ExitAfterFirstFrame.h"
#include "ui/LazySoundPlayer.h"
#include "platform/SignalCloser.h"

namespace {

// The window draws only widgets, into shared-memory buffers. On Wayland,
// Qt would still load its EGL buffer integration (Mesa's EGL and, without
// a GPU, its software rasteriser: some 50 MB) for OpenGL that nothing here
// asks for. Unless the user chose an integration, none is loaded; Qt then
// says that it failed to load it, which is the point, so that one report is
// left unsaid. Qt chooses the integration when the window is first drawn;
// after that the programs the window starts (a link's browser, the update)
// get the environment the user gave.
constexpr char kBufferIntegration[] = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
QtMessageHandler qtMessages = nullptr;
bool choseNoIntegration = false;

class GiveBackAfterFirstFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            qunsetenv(kBufferIntegration);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

void NoBufferIntegrationReport(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool report = context.category && qstrcmp(context.category, "qt.qpa.wayland") == 0 &&
                        (message.startsWith(QLatin1String("Failed to load client buffer integration")) ||
                         message.startsWith(QLatin1String("Available client buffer integrations")));
    if (!report && qtMessages) qtMessages(type, context, message);
}

void DrawWithoutOpenGl() {
    // "none" may also come from a window that started this one (the
    // update) before its first frame.
    if (qEnvironmentVariableIsSet(kBufferIntegration) && qgetenv(kBufferIntegration) != "none") return;
    if (!qEnvironmentVariableIsSet(kBufferIntegration)) {
        qputenv(kBufferIntegration, "none");
        choseNoIntegration = true;
    }
    qtMessages = qInstallMessageHandler(NoBufferIntegrationReport);
}

} // namespace

int main(int argc, char** argv) {
    DrawWithoutOpenGl();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    // No display name: the desktop would append it to every caption.
    QApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));
    // The desktop entry's name: docks and Wayland compositors group the
    // window under its launcher by it (on X11 by the window class "Kelvo",
    // the application name, which the entry's StartupWMClass names).
    QApplication::setDesktopFileName(QStringLiteral("org.kelvo.Kelvo"));
    // A hidden start has no window to close; the loop ends when asked.
    QApplication::setQuitOnLastWindowClosed(false);

    kelvo::EngineHost host;
    kelvo::LazySoundPlayer player(QCoreApplication::applicationDirPath().toStdString());
    kelvo::MainWindow window(kelvo::WindowOutside{host, player, kelvo::ProgramFolder(),
                                                  [](const QUrl& url) { QDesktopServices::openUrl(url); }, {}, true,
                                                  kelvo::LocaleLanguageFile()});

    try {
        if (!window.Create()) std::_Exit(EXIT_FAILURE);  // no save, no goodbye
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kelvo: cannot start: %s\n", failure.what());
        return EXIT_FAILURE;
    }

    // Every way out closes the window as its close button does: the short
    // save, then the loop ends and the window's shutdown says goodbye.
    auto closeWindow = [&window] {
        window.close();
        QCoreApplication::quit();
    };
    kelvo::SignalCloser stopSignals(closeWindow);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&](QSessionManager&) { closeWindow(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&window] { window.close(); });
    QObject::connect(&window, &kelvo::MainWindow::Closed, &app, &QCoreApplication::quit);

    // For the start-up benchmark: end right after the first frame is painted
    // (no save, no goodbye), so the time to exit is the time to the window.
    kelvo::ExitAfterFirstFrame exitAfterFirstFrame;
    if (qEnvironmentVariableIntValue("KELVO_EXIT_WHEN_SHOWN") == 1) window.installEventFilter(&exitAfterFirstFrame);

    GiveBackAfterFirstFrame giveBack;
    if (choseNoIntegration) window.installEventFilter(&giveBack);

    if (!window.StartHidden()) window.show();
    return app.exec();
}
