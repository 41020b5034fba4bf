// The alarm sounds waiting behind the playing one, each with the alarm it
// belongs to, so that acknowledging an alarm stops its sound and drops its
// repeats. Plain data; the UI thread's AlarmSound owns one.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace corvane::tocsin {

struct QueuedSound {
  std::string path;
  int count = 1;      // plays
  std::string alarm;  // AlarmKey of its alarm
};

// The key of an alarm: its time and text.
std::string AlarmKey(const std::string& time, const std::string& text);

class SoundQueue {
 public:
  static constexpr size_t kMaxWaiting = 16;
  // False (nothing queued) when kMaxWaiting wait already.
  bool Push(QueuedSound sound);
  // The next sound to play, now the playing one; nullopt when none waits.
  std::optional<QueuedSound> StartNext();
  void Finished() { playing_.reset(); }
  bool IsPlaying() const { return playing_.has_value(); }
  void Clear() { waiting_.clear(); }
  size_t Waiting() const { return waiting_.size(); }
  // Drops the waiting sounds of `alarm`; true when the playing one is its
  // sound and must stop.
  bool Forget(const std::string& alarm);

 private:
  std::deque<QueuedSound> waiting_;
  std::optional<QueuedSound> playing_;
};

}  // namespace corvane::tocsin
