#include "peer/PeerApp.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "chat/LocalNames.h"
#include "chat/MessageCatalogue.h"
#include "chat/NetworkStartup.h"
#include "chat/NetworkWatch.h"
#include "net/USock.h"
#include "net/ukelvo.h"
#include "peer/EventLine.h"
#include "peer/PeerCommands.h"
#include "peer/PeerEvents.h"
#include "platform/EngineHost.h"
#include "platform/ProgramFolder.h"

namespace kelvo {

namespace {

// Longest input line taken; a longer one is dropped whole, since no
// datagram could carry it anyway.
constexpr size_t kMaxInputLine = 16 * 1024;

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe here: the event loop reads the pipe.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

PeerApp::PeerApp() = default;

PeerApp::~PeerApp() {
    if (host_) host_->Detach();
    if (stdinFlags_ >= 0) ::fcntl(STDIN_FILENO, F_SETFL, stdinFlags_);
}

void PeerApp::Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool PeerApp::WatchSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
        char drain[16];
        while (::read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        Quit();
    });
    return true;
}

bool PeerApp::Start(const PeerOptions& options) {
    if (!WatchSignals()) {
        std::fprintf(stderr, "kelvo-peer: cannot watch signals\n");
        return false;
    }
    host_ = std::make_unique<EngineHost>();
    try {
        engine_ = std::make_unique<TKelvo>(kKelvoPort, *host_, host_->WallClock(), host_->Random());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kelvo-peer: cannot listen on UDP port %u: %s\n", kKelvoPort, failure.what());
        return false;
    }
    host_->Attach(*engine_);

    auto print = [this](const std::string& line) { Print(line); };
    watch_ = std::make_unique<NetworkWatch>(*engine_, ListInterfaces);
    // The texts a window would show come from the same language file.
    const MessageCatalogue catalogue = MessageCatalogue::Load(ExecutableFolder(), options.Language);
    watch_->ChatOnText = catalogue.Text("ChatOn");
    watch_->ChatOffText = catalogue.Text("ChatOff");
    watch_->ConsoleAdd = [print](const std::string& line) { print(EventLine("console", {{"line", line}})); };
    timer1_.setInterval(NetworkWatch::kTimer1IntervalMs);
    QObject::connect(&timer1_, &QTimer::timeout, [this] { watch_->Timer1Timer(); });
    watch_->OnTimer1Changed = [this](bool on) {
        if (on) timer1_.start();
        else timer1_.stop();
    };

    NetworkSettings settings;
    settings.MyName = options.Nick;
    settings.About = options.About;
    settings.MyState = options.Status;
    settings.MyStateDescr = options.StatusDescr;
    for (const std::string& channel : options.Channels)
        settings.Topics.push_back({channel, std::nullopt, "", "", std::nullopt});
    NetworkTexts texts;
    texts.About = [&catalogue](const std::string& computer, const std::string& user) {
        return catalogue.Format("About", {computer, user});
    };
    texts.Wellcom = catalogue.Text("Wellcom");

    NetworkStartup startup(*engine_, host_->WallClock(), ListInterfaces, *watch_);
    NetworkWatch* watch = watch_.get();
    startup.Run(settings, texts, [print, watch](TKelvo& engine) {
        WirePeerEvents(engine, print, [watch] { watch->SetTimer1(true); });
    });
    Print(EventLine("started", {{"address", engine_->OwnAddress},
                                {"broadcast", engine_->BroadcastAddress},
                                {"nick", engine_->OwnNick()},
                                {"status", std::string(1, engine_->OwnStatus())}}));

    commands_ = std::make_unique<PeerCommands>(*engine_, host_->WallClock(), print);
    // A terminal shares these flags with the shell: they are put back on
    // the way out.
    stdinFlags_ = ::fcntl(STDIN_FILENO, F_GETFL);
    if (stdinFlags_ >= 0) ::fcntl(STDIN_FILENO, F_SETFL, stdinFlags_ | O_NONBLOCK);
    inputNotifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(inputNotifier_.get(), &QSocketNotifier::activated, [this] { ReadInput(); });
    return true;
}

void PeerApp::ReadInput() {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) { // end of input: the same as quit
            inputNotifier_->setEnabled(false);
            Quit();
            return;
        }
        if (n < 0) return; // EAGAIN: the rest comes later
        pendingInput_.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pendingInput_.find('\n')) != std::string::npos) {
            std::string line = pendingInput_.substr(0, newline);
            pendingInput_.erase(0, newline + 1);
            if (quitting_) return;
            if (!commands_->Execute(line)) {
                Quit();
                return;
            }
        }
        if (pendingInput_.size() > kMaxInputLine) {
            Print(EventLine("error", {{"command", ""}, {"reason", "input line too long"}}));
            pendingInput_.clear();
        }
    }
}

void PeerApp::Quit() {
    if (quitting_) return;
    quitting_ = true;
    timer1_.stop();
    if (inputNotifier_) inputNotifier_->setEnabled(false);
    engine_->SendExit();
    Print(EventLine("bye"));
    host_->Detach();
    QCoreApplication::quit();
}

} // namespace kelvo
