/*
 * Plays queued sounds one at a time with a single media player. Play puts a sound in the queue and
 * starts it if nothing is playing. The player's signals, or Forget for an acknowledged alarm, lead
 * to Finished, which frees the playing place and posts StartNext for the next sound.
 */
#include "tocsin/ui/AlarmSound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "foundation/Log.h"

namespace corvane::tocsin {

AlarmSound::AlarmSound(QObject* parent) : QObject(parent) {}

AlarmSound::~AlarmSound() {
  if (player_ != nullptr) player_->stop();
}

void AlarmSound::Play(const QString& path, int count, const std::string& alarm) {
  if (!QFileInfo(path).isFile()) {
    MB_WARNING(false, "Tocsin: 声音文件不存在: %s", path.toUtf8().constData());
    return;
  }
  if (!queue_.Push({path.toStdString(), count, alarm})) {
    MB_WARNING(false, "Tocsin: 待播放的声音太多, 忽略: %s", path.toUtf8().constData());
    return;
  }
  if (!queue_.IsPlaying()) StartNext();
}

void AlarmSound::Forget(const std::string& alarm) {
  // The queue drops the waiting repeats in either case; only when it returns true does the playing
  // sound have to stop too.
  if (alarm.empty() || !queue_.Forget(alarm)) return;
  if (player_ != nullptr) player_->stop();
  // stop() does not report EndOfMedia, so the queue is moved on by hand.
  Finished();
}

void AlarmSound::StartNext() {
  // A Play may have started a sound between Finished and its posted StartNext; the posted call
  // then ends here.
  if (queue_.IsPlaying() || queue_.Waiting() == 0) return;
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    if (!noDeviceLogged_) MB_WARNING(false, "Tocsin: 没有音频输出设备, 告警声音不播放");
    noDeviceLogged_ = true;
    // Sounds are dropped rather than kept for a device that may appear much later. The next Play
    // looks for a device again.
    queue_.Clear();
    return;
  }
  const std::optional<QueuedSound> next = queue_.StartNext();
  const QString path = QString::fromStdString(next->path);
  const int count = next->count;
  if (player_ == nullptr) {
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) Finished();
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& why) {
      MB_WARNING(false, "Tocsin: 播放声音失败: %s (%s)", player_->source().toLocalFile().toUtf8().constData(),
                 why.toUtf8().constData());
      Finished();
    });
  }
  player_->setLoops(count);
  player_->setSource(QUrl::fromLocalFile(path));
  player_->play();
}

void AlarmSound::Finished() {
  // One bad file can raise both InvalidMedia and an error; the second call finds nothing playing
  // and returns.
  if (!queue_.IsPlaying()) return;
  queue_.Finished();
  // Posted, so that the player gets its new source after its own signal handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { StartNext(); }, Qt::QueuedConnection);
}

}  // namespace corvane::tocsin
