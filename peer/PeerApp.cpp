#include "peer/PeerApp.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "chat/ChatSession.h"
#include "chat/EngineHost.h"
#include "chat/FileOffers.h"
#include "chat/LocalNames.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "peer/EventLine.h"
#include "peer/EventOutput.h"
#include "peer/PeerCommands.h"
#include "peer/PeerEvents.h"
#include "peer/PeerFileEvents.h"
#include "peer/PeerDelivery.h"
#include "peer/PeerHistory.h"
#include "platform/ProgramFolder.h"
#include "platform/SignalCloser.h"
#include "files/FileTransfers.h"

namespace kelvo {

namespace {

// Longest input line taken; a longer one is dropped whole, since no
// datagram could carry it anyway.
constexpr size_t kMaxInputLine = 16 * 1024;

} // namespace

PeerApp::PeerApp() = default;

PeerApp::~PeerApp() {
    files_.reset();
    transfers_.reset();
    session_.reset();
    history_.reset();
    if (output_) output_->OnWaitingChanged = nullptr;
    if (stdinFlags_ >= 0) ::fcntl(STDIN_FILENO, F_SETFL, stdinFlags_);
}

void PeerApp::Print(const std::string& line) {
    if (output_) output_->Write(line);
}

bool PeerApp::Start(const PeerOptions& options) {
    signals_ = std::make_unique<SignalCloser>([this] { Quit(); });
    if (!signals_->Watching()) {
        std::fprintf(stderr, "kelvo-peer: cannot watch signals\n");
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    host_ = std::make_unique<EngineHost>();
    session_ = std::make_unique<ChatSession>(*host_);
    try {
        session_->CreateEngine();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kelvo-peer: cannot listen on UDP port %u: %s\n", kKelvoPort, failure.what());
        return false;
    }
    // Standard output never blocks the loop (peer/EventOutput.h).
    output_ = std::make_unique<EventOutput>(STDOUT_FILENO);
    outputNotifier_ = std::make_unique<QSocketNotifier>(STDOUT_FILENO, QSocketNotifier::Write);
    outputNotifier_->setEnabled(false);
    QObject::connect(outputNotifier_.get(), &QSocketNotifier::activated, [this] { output_->Flush(); });
    output_->OnWaitingChanged = [this](bool waiting) { outputNotifier_->setEnabled(waiting); };
    WirePeerEvents(*session_, [this](const std::string& line) { Print(line); });

    // The peer starts as a window would from an empty chat.ini, with the
    // few values its options give; the texts come from the same language
    // file, which an installed peer finds in the install's share folder.
    catalogue_ = MessageCatalogue::Load(InstallDataFolder(ExecutableFolder()), options.Language);
    const MessageCatalogue& catalogue = catalogue_;
    SettingsInputs inputs;
    inputs.LocalUserName = LocalUserName();
    inputs.LocalComputerName = LocalComputerName();
    inputs.Catalogue = &catalogue;
    inputs.Now = UnixSeconds(host_->Now().WallMs);
    const ChatSettings settings = PeerStartSettings(options, inputs);
    if (!options.HistoryFile.empty()) {
        history_ = std::make_unique<PeerHistory>(
            options.HistoryFile, settings, catalogue, [this] { return host_->Now().WallMs; },
            [this](const std::string& line) {
                Print(EventLine("error", {{"command", "history"}, {"reason", line}}));
            });
        // Every event as the window would show it, after its printed line.
        session_->OnEvent = [this, printed = session_->OnEvent](const EngineEvent& event) {
            if (printed) printed(event);
            history_->Record(event);
        };
        session_->OnConsoleLine = [this, printed = session_->OnConsoleLine](const std::string& line) {
            if (printed) printed(line);
            history_->RecordConsole(line);
        };
    }
    // Files: an incoming offer shows as its OnFileOffer line instead of the
    // private message (whose text carries the offer's token); a history
    // keeps this program's own description of it, never the sender's words
    // (which may name another file than the one offered).
    transfers_ = std::make_unique<FileTransfers>(settings.FilePort);
    files_ = std::make_unique<FileOffers>(*session_, *transfers_, catalogue_);
    WireFileEvents(*files_, [this](const std::string& line) { Print(line); });
    session_->OnEvent = [this, shown = session_->OnEvent](const EngineEvent& event) {
        const auto* message = std::get_if<PrivateMessageReceived>(&event);
        if (const auto file = message ? files_->Recognise(message->From, message->Address, message->Text)
                                      : std::nullopt) {
            if (history_) {
                PrivateMessageReceived described = *message;
                described.Text = file->description;
                history_->Record(described);
            }
            return;
        }
        if (shown) shown(event);
    };
    session_->Start(settings, catalogue);
    Print(EventLine("started", {{"address", session_->OwnAddress()},
                                {"broadcast", session_->BroadcastAddress()},
                                {"nick", session_->OwnNick()},
                                {"status", std::string(1, StatusCode(session_->OwnStatus()))}}));

    commands_ = std::make_unique<PeerCommands>(*session_, [this](const std::string& line) { Print(line); });
    commands_->SetFileOffers(files_.get());
    WireDelivery(*session_, *commands_, delivery_, history_.get());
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
    if (inputNotifier_) inputNotifier_->setEnabled(false);
    session_->Shutdown();
    // Nobody confirms what is still waited for once we are gone.
    delivery_.GiveUpAll();
    Print(EventLine("bye"));
    QCoreApplication::quit();
}

} // namespace kelvo
