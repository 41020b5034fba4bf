/*
 * Keeps alarm sounds in order of arrival and hands them out one at a time. Push refuses a sound
 * when kMaxWaiting are already waiting; StartNext moves the oldest to playing_ and gives nothing
 * while one is there. Forget removes an alarm's waiting sounds and returns whether its sound is
 * the one playing, which it leaves in place.
 */
#include "tocsin/SoundQueue.h"

#include <algorithm>

namespace corvane::tocsin {

std::string AlarmKey(const std::string& time, const std::string& text) { return time + '\n' + text; }

bool SoundQueue::Push(QueuedSound sound) {
  if (waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back(std::move(sound));
  return true;
}

std::optional<QueuedSound> SoundQueue::StartNext() {
  if (playing_ || waiting_.empty()) return std::nullopt;
  playing_ = std::move(waiting_.front());
  waiting_.pop_front();
  return playing_;
}

bool SoundQueue::Forget(const std::string& alarm) {
  std::erase_if(waiting_, [&](const QueuedSound& s) { return s.alarm == alarm; });
  return playing_ && playing_->alarm == alarm;
}

}  // namespace corvane::tocsin
