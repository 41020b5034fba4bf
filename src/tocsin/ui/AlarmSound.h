// Plays alarm sounds one after another through Qt Multimedia. A missing
// file, an unplayable file or a missing audio output is logged and skipped.
// UI thread only (the media player lives on the thread of the application).
#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <utility>

class QMediaPlayer;
class QAudioOutput;

namespace corvane::tocsin {

class AlarmSound : public QObject {
  Q_OBJECT
 public:
  explicit AlarmSound(QObject* parent = nullptr);
  ~AlarmSound() override;
  // `path` absolute; `count` >= 1 plays.
  void Play(const QString& path, int count);
  bool IsPlaying() const { return playing_; }

 private:
  void StartNext();
  void Finished();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  std::deque<std::pair<QString, int>> waiting_;
  bool playing_ = false;
  bool noDeviceLogged_ = false;
};

}  // namespace corvane::tocsin
