// The program's sound output as a listener hears it: a private PulseAudio
// server with a null sink, its monitor recorded while the sound module (as
// the program loads it) plays the shipped wave files. Skipped, with the
// reason, where pulseaudio or parec is missing.
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt_app.h"
#include "platform/temp_folder.h"
#include "ui/LazySoundPlayer.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::RunEventsUntil;

constexpr int kRecordRate = 44100;
// Anything quieter is silence: about -50 dB, far below the shipped sounds'
// peaks and far above what resampling leaves behind.
constexpr int kSilence = 100;
// Heard against file length: the way through the server (resampled, the
// faded ends measured at the same level) makes even a whole sound read up
// to about 0.02 s short; a sound losing its end loses more.
constexpr double kLengthTolerance = 0.03;

// Lets the event loop run (the player works in it) for a while.
void Pass(int ms) {
    QElapsedTimer clock;
    clock.start();
    RunEventsUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// A 16-bit PCM wave file's samples (the first channel) and its rate.
struct Wave {
    std::vector<int16_t> samples;
    int rate = 0;
};

bool ReadWave(const std::string& path, Wave& wave) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = u32(at + 4), body = at + 8;
        if (body + size > bytes.size()) return false;
        if (id == "fmt ") {
            channels = int(u16(body + 2));
            wave.rate = int(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (id == "data" && channels > 0 && bits == 16) {
            for (size_t i = body; i + 2 <= body + size; i += 2 * channels) wave.samples.push_back(int16_t(u16(i)));
            return wave.rate > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// Stretches of sound: from the first sample above silence to the last one,
// a pause shorter than mergeMs joining two into one. In seconds.
std::vector<double> SoundLengths(const std::vector<int16_t>& samples, int rate, int mergeMs = 60) {
    std::vector<double> lengths;
    const size_t merge = size_t(rate) * mergeMs / 1000;
    size_t first = 0, last = 0;
    bool open = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) <= kSilence) continue;
        if (open && i - last > merge) {
            lengths.push_back(double(last - first + 1) / rate);
            open = false;
        }
        if (!open) first = i;
        open = true;
        last = i;
    }
    if (open) lengths.push_back(double(last - first + 1) / rate);
    return lengths;
}

double SoundLength(const std::string& path) {
    Wave wave;
    if (!ReadWave(path, wave)) return 0;
    const auto lengths = SoundLengths(wave.samples, wave.rate, 1000);
    return lengths.size() == 1 ? lengths[0] : 0;
}

// A PulseAudio server of the test's own: one null sink, reached through a
// socket in a temporary folder and nothing else (no network, no session
// bus, no spawning of other servers by the client library).
class SoundServer {
public:
    SoundServer() {
        pulseaudio_ = QStandardPaths::findExecutable("pulseaudio");
        parec_ = QStandardPaths::findExecutable("parec");
        fs::create_directories(folder_.File("home"));
        fs::create_directories(folder_.File("run"));
        fs::permissions(folder_.File("run"), fs::perms::owner_all);
        folder_.Write("client.conf", "autospawn = no\n");
        // The client library (in the player and in parec) reads these.
        setenv("PULSE_SERVER", Address().c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", folder_.File("client.conf").c_str(), 1);
        setenv("PULSE_COOKIE", folder_.File("cookie").c_str(), 1);
    }
    ~SoundServer() {
        StopRecording();
        Stop();
    }

    // Why the test cannot run, or empty.
    std::string Missing() const {
        if (pulseaudio_.isEmpty()) return "no pulseaudio (Debian package pulseaudio)";
        if (parec_.isEmpty()) return "no parec (Debian package pulseaudio-utils)";
        return {};
    }

    std::string Address() const { return "unix:" + folder_.File("native"); }

    bool Start(std::string& why) {
        server_ = std::make_unique<QProcess>();
        server_->setProcessEnvironment(Environment());
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start(pulseaudio_, {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--system=false", "--log-target=stderr",
                                     "--load=module-null-sink sink_name=out rate=44100",
                                     QString::fromStdString("--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                                            folder_.File("native"))});
        if (!server_->waitForStarted(5000)) {
            why = "pulseaudio did not start";
            return false;
        }
        // Ready when a client gets an answer.
        for (int tries = 0; tries < 50; ++tries) {
            QProcess info;
            info.setProcessEnvironment(Environment());
            info.start(QStandardPaths::findExecutable("pactl"), {"info"});
            if (info.waitForFinished(2000) && info.exitCode() == 0) return true;
            if (server_->state() != QProcess::Running) break;
            ::usleep(100 * 1000);
        }
        why = "pulseaudio did not answer: " + server_->readAll().toStdString();
        return false;
    }

    void Stop() {
        if (!server_) return;
        server_->terminate();
        if (!server_->waitForFinished(5000)) server_->kill();
        server_->waitForFinished(2000);
        server_.reset();
    }

    // Records the null sink's monitor, mono at kRecordRate, until
    // StopRecording.
    bool StartRecording() {
        recorder_ = std::make_unique<QProcess>();
        recorder_->setProcessEnvironment(Environment());
        recorder_->setStandardOutputFile(QString::fromStdString(folder_.File("recording.raw")));
        recorder_->start(parec_, {"-d", "out.monitor", "--raw", "--format=s16le", "--channels=1",
                                  QString("--rate=%1").arg(kRecordRate), "--latency-msec=20"});
        if (!recorder_->waitForStarted(5000)) return false;
        // The monitor delivers silence as soon as the recording runs.
        const bool running = RunEventsUntil([&] { return fs::file_size(folder_.File("recording.raw")) > 4096; }, 10000);
        return running;
    }

    // The recording so far.
    std::vector<int16_t> Recorded() const {
        const std::string bytes = folder_.Read("recording.raw");
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    // The recording so far, ended.
    std::vector<int16_t> StopRecording() {
        if (!recorder_) return {};
        recorder_->terminate();
        if (!recorder_->waitForFinished(5000)) recorder_->kill();
        recorder_->waitForFinished(2000);
        recorder_.reset();
        return Recorded();
    }

private:
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folder_.File("home")));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder_.File("run")));
        environment.insert("PULSE_STATE_PATH", QString::fromStdString(folder_.File("state")));
        environment.insert("PULSE_RUNTIME_PATH", QString::fromStdString(folder_.File("run")));
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("DISPLAY");
        return environment;
    }

    TempFolder folder_;
    QString pulseaudio_, parec_;
    std::unique_ptr<QProcess> server_, recorder_;
};

// Nothing of these tests reaches a network: the process moves into a
// network namespace of its own when it may (the server's only socket is a
// file, which works there too).
void LeaveTheNetwork() {
    static const bool done = ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0;
    (void)done;
}

std::vector<std::string> ShippedSounds() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(std::string(KELVO_PROGRAM_FOLDER) + "/sounds"))
        if (entry.path().extension() == ".wav") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Each shipped sound is heard to its end, played after another file (a new
// source) and played again (the same source): the heard length is the
// file's. A new sound that comes while one plays cuts that one short.
TEST(SoundOutput, every_sound_is_heard_whole_after_another_and_repeated) {
    LeaveTheNetwork();
    testing::TestApp();
    SoundServer server;
    if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
    std::string why;
    if (!server.Start(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server.StartRecording());

    const std::vector<std::string> files = ShippedSounds();
    ASSERT_GE(files.size(), 2u);
    // The last file first, then every file twice: each first play follows
    // another file, each second one repeats it.
    std::vector<std::string> plays{files.back()};
    for (const std::string& file : files) plays.insert(plays.end(), {file, file});
    LazySoundPlayer player(KELVO_PROGRAM_FOLDER);
    for (const std::string& file : plays) {
        player.Play(file);
        Pass(int(SoundLength(file) * 1000) + 350);
    }
    // A long sound cut short by a short one: one stretch, shorter than both
    // one after the other.
    std::string longSound = files.front(), shortSound = files.front();
    for (const std::string& file : files) {
        if (SoundLength(file) > SoundLength(longSound)) longSound = file;
        if (SoundLength(file) < SoundLength(shortSound)) shortSound = file;
    }
    player.Play(longSound);
    Pass(100);
    player.Play(shortSound);
    Pass(int(SoundLength(longSound) * 1000) + 350);
    const std::vector<double> heard = SoundLengths(server.StopRecording(), kRecordRate);

    std::string heardList;
    for (double length : heard) heardList += " " + std::to_string(length);
    ASSERT_EQ(heard.size(), plays.size() + 1) << "every play one stretch of sound; heard:" << heardList;
    std::printf("%-20s %8s %14s %10s\n", "file", "length", "after another", "repeated");
    for (size_t i = 0; i < files.size(); ++i) {
        const double length = SoundLength(files[i]);
        const double afterAnother = heard[1 + 2 * i], repeated = heard[2 + 2 * i];
        std::printf("%-20s %7.3fs %13.3fs %9.3fs\n", fs::path(files[i]).filename().c_str(), length, afterAnother,
                    repeated);
        SCOPED_TRACE(files[i]);
        EXPECT_NEAR(afterAnother, length, kLengthTolerance);
        EXPECT_NEAR(repeated, length, kLengthTolerance);
    }
    const double cut = heard.back();
    std::printf("%s cut by %s: %.3fs\n", fs::path(longSound).filename().c_str(),
                fs::path(shortSound).filename().c_str(), cut);
    EXPECT_LT(cut, SoundLength(longSound) + SoundLength(shortSound) - 0.1);
    EXPECT_GE(cut, SoundLength(shortSound) - kLengthTolerance);
}

// A sound server that appears after the first sound is found by a later
// sound: the player looks for the output again.
TEST(SoundOutput, a_server_started_after_the_first_sound_is_used_by_a_later_one) {
    LeaveTheNetwork();
    testing::TestApp();
    SoundServer server;
    if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
    const std::vector<std::string> files = ShippedSounds();
    ASSERT_FALSE(files.empty());

    LazySoundPlayer player(KELVO_PROGRAM_FOLDER);
    player.Play(files.front());  // no server: silence
    Pass(500);

    std::string why;
    if (!server.Start(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server.StartRecording());
    // Sounds now and then, as a chat brings them, until one is heard (or
    // long past any wait for the output to be looked for again).
    bool heard = false;
    for (int i = 0; i < 20 && !heard; ++i) {
        player.Play(files.front());
        Pass(1000);
        heard = !SoundLengths(server.Recorded(), kRecordRate).empty();
    }
    EXPECT_TRUE(heard);
}

} // namespace
} // namespace kelvo
