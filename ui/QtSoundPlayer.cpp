#include "ui/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kelvo {

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const std::string& path) {
    if (output_ == Output::Unknown)
        output_ = QMediaDevices::defaultAudioOutput().isNull() ? Output::Missing : Output::Present;
    if (output_ == Output::Missing) return;
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) return;
    if (!effect_) effect_ = std::make_unique<QSoundEffect>();
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    effect_->play();
}

} // namespace kelvo
