#include "ui/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>
#include <QWaveDecoder>

#include <algorithm>

namespace kelvo {

namespace {

// Qt's audio layer reports a missing sound server or an unreadable file on
// standard error; a chat program's sounds fail silently. Everything else is
// passed on to whoever handled messages before.
QtMessageHandler passOn = nullptr;

bool FromAudio(const QMessageLogContext& context, const QString& message) {
    const char* category = context.category ? context.category : "";
    return qstrncmp(category, "qt.multimedia", 13) == 0 || message.startsWith(QLatin1String("PulseAudioService")) ||
           message.startsWith(QLatin1String("QSoundEffect")) || message.startsWith(QLatin1String("QAudio")) ||
           message.startsWith(QLatin1String("QWaveDecoder"));
}

void QuietAudio(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (FromAudio(context, message)) return;
    if (passOn) passOn(type, context, message);
}

// Silence after the samples: longer than what an output holds queued, so
// what it drops when it closes is only this.
constexpr qint64 kTrailingSilenceUs = 300'000;
// The stream takes up to this much at once (a shipped sound whole); a
// longer sound is written as it plays.
constexpr qint64 kStreamBufferUs = 2'000'000;
constexpr int kFeedEveryMs = 50;
// The stream closes this long after its sound has played.
constexpr int kCloseAfterMs = 500;

// The samples of a wave file and their format; false for a file that is
// not a wave file the output can take.
bool ReadWave(const QString& path, QAudioFormat& format, QByteArray& samples) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QWaveDecoder decoder(&file);
    // A file is all there at once: the header is read on opening.
    if (!decoder.open(QIODevice::ReadOnly)) return false;
    format = decoder.audioFormat();
    if (!format.isValid()) return false;
    samples = decoder.readAll();
    return !samples.isEmpty();
}

QByteArray Silence(const QAudioFormat& format, qint64 microseconds) {
    // Unsigned 8-bit samples are silent at their middle value.
    const char zero = format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    return QByteArray(format.bytesForDuration(microseconds), zero);
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() {
    stream_ = nullptr;
    sink_.reset();
    if (passOn) {
        qInstallMessageHandler(passOn);
        passOn = nullptr;
    }
}

void QtSoundPlayer::Forget() {
    // Stopping drops what the stream still holds: a sound that gives way to
    // a new one ends at once. The sink goes when control is back in the
    // event loop (this may run in one of its own timers).
    stream_ = nullptr;
    if (!sink_) return;
    sink_->stop();
    sink_.release()->deleteLater();
}

bool QtSoundPlayer::Feed() {
    if (!sink_ || !stream_) return false;
    while (written_ < sound_.size()) {
        const qsizetype room = std::min<qsizetype>(sink_->bytesFree(), sound_.size() - written_);
        if (room <= 0) break;
        const qint64 taken = stream_->write(sound_.constData() + written_, room);
        if (taken <= 0) break;
        written_ += taken;
    }
    return written_ < sound_.size();
}

bool QtSoundPlayer::OutputPresent() {
    if (output_ == Output::Unknown && !passOn) passOn = qInstallMessageHandler(QuietAudio);
    // A missing output is looked for again, but not at every sound of a
    // busy channel.
    if (output_ == Output::Missing && sinceLook_.isValid() && sinceLook_.elapsed() < kLookAgainMs) return false;
    if (output_ != Output::Present) {
        sinceLook_.start();
        output_ = QMediaDevices::defaultAudioOutput().isNull() ? Output::Missing : Output::Present;
    }
    return output_ == Output::Present;
}

void QtSoundPlayer::Play(const std::string& path) {
    // The sound playing gives way, also to a file that cannot be played.
    Forget();
    if (!OutputPresent()) return;
    QAudioFormat format;
    QByteArray samples;
    if (!ReadWave(QString::fromStdString(path), format, samples)) return;

    sound_ = samples + Silence(format, kTrailingSilenceUs);
    written_ = 0;
    sink_ = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    sink_->setBufferSize(std::min<qsizetype>(sound_.size(), format.bytesForDuration(kStreamBufferUs)));
    stream_ = sink_->start();
    if (!stream_ || sink_->error() != QAudio::NoError) {
        // The server went away (or never took the stream): look for an
        // output again at a later sound.
        Forget();
        output_ = Output::Missing;
        sinceLook_.start();
        return;
    }
    QAudioSink* sink = sink_.get();
    const int playMs = int(format.durationForBytes(sound_.size()) / 1000);
    const auto closeWhenPlayed = [this, sink, playMs] {
        QTimer::singleShot(playMs + kCloseAfterMs, sink, [this, sink] {
            if (sink_.get() == sink) Forget();
        });
    };
    if (!Feed()) {
        closeWhenPlayed();
        return;
    }
    // A long sound: the rest as the stream takes it; the sink owns the
    // timer, so a sound that gives way takes its writing with it.
    auto* feeder = new QTimer(sink);
    QObject::connect(feeder, &QTimer::timeout, sink, [this, sink, feeder, closeWhenPlayed] {
        if (sink_.get() == sink && Feed()) return;
        feeder->stop();
        closeWhenPlayed();
    });
    feeder->start(kFeedEveryMs);
}

} // namespace kelvo
