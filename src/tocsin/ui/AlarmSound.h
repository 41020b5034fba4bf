// Plays alarm sounds one after another through Qt Multimedia. A missing
// file, an unplayable file or a missing audio output is logged and skipped.
// UI thread only (the media player lives on the thread of the application).
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "tocsin/SoundQueue.h"

class QMediaPlayer;
class QAudioOutput;

namespace corvane::tocsin {

class AlarmSound : public QObject {
  Q_OBJECT
 public:
  explicit AlarmSound(QObject* parent = nullptr);
  ~AlarmSound() override;
  // `path` absolute; `count` >= 1 plays; `alarm` the AlarmKey it belongs to.
  void Play(const QString& path, int count, const std::string& alarm = {});
  // The alarm was acknowledged: its sound stops and its repeats are dropped.
  void Forget(const std::string& alarm);
  bool IsPlaying() const { return queue_.IsPlaying(); }

 private:
  void StartNext();
  void Finished();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  SoundQueue queue_;
  bool noDeviceLogged_ = false;
};

}  // namespace corvane::tocsin
