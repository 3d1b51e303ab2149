#include "ui/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kelvo {

namespace {

// Qt's audio layer reports a missing sound server or an unreadable file on
// standard error; a chat program's sounds fail silently. Everything else is
// passed on to whoever handled messages before.
QtMessageHandler passOn = nullptr;

bool FromAudio(const QMessageLogContext& context, const QString& message) {
    const char* category = context.category ? context.category : "";
    return qstrncmp(category, "qt.multimedia", 13) == 0 || message.startsWith(QLatin1String("PulseAudioService")) ||
           message.startsWith(QLatin1String("QSoundEffect")) || message.startsWith(QLatin1String("QAudio"));
}

void QuietAudio(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (FromAudio(context, message)) return;
    if (passOn) passOn(type, context, message);
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() {
    effect_.reset();
    if (passOn) {
        qInstallMessageHandler(passOn);
        passOn = nullptr;
    }
}

void QtSoundPlayer::Play(const std::string& path) {
    if (output_ == Output::Unknown) {
        if (!passOn) passOn = qInstallMessageHandler(QuietAudio);
        output_ = QMediaDevices::defaultAudioOutput().isNull() ? Output::Missing : Output::Present;
    }
    if (output_ == Output::Missing) return;
    const QFileInfo file(QString::fromStdString(path));
    if (!file.isFile()) return;
    if (!effect_) effect_ = std::make_unique<QSoundEffect>();
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    effect_->play();
}

} // namespace kelvo
