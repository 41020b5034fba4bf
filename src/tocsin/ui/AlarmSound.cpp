#include "tocsin/ui/AlarmSound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "foundation/Log.h"

namespace corvane::tocsin {

namespace {
constexpr size_t kMaxWaiting = 16;  // sounds queued behind the playing one
}

AlarmSound::AlarmSound(QObject* parent) : QObject(parent) {}

AlarmSound::~AlarmSound() {
  if (player_ != nullptr) player_->stop();
}

void AlarmSound::Play(const QString& path, int count) {
  if (!QFileInfo(path).isFile()) {
    MB_WARNING(false, "Tocsin: 声音文件不存在: %s", path.toUtf8().constData());
    return;
  }
  if (waiting_.size() >= kMaxWaiting) {
    MB_WARNING(false, "Tocsin: 待播放的声音太多, 忽略: %s", path.toUtf8().constData());
    return;
  }
  waiting_.emplace_back(path, count);
  if (!playing_) StartNext();
}

void AlarmSound::StartNext() {
  if (playing_ || waiting_.empty()) return;
  auto [path, count] = waiting_.front();
  waiting_.pop_front();
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    if (!noDeviceLogged_) MB_WARNING(false, "Tocsin: 没有音频输出设备, 告警声音不播放");
    noDeviceLogged_ = true;
    waiting_.clear();
    return;
  }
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
  playing_ = true;
  player_->setLoops(count);
  player_->setSource(QUrl::fromLocalFile(path));
  player_->play();
}

void AlarmSound::Finished() {
  if (!playing_) return;
  playing_ = false;
  QMetaObject::invokeMethod(
      this, [this] { StartNext(); }, Qt::QueuedConnection);
}

}  // namespace corvane::tocsin
