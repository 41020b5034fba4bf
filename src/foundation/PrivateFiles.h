// Modes of the files that can hold a secret or a result (Config.ini and its
// lock, the database and its companions, logs, deploy.ini): created for the
// owner alone; an existing file keeps the mode it has.
//
// Threads: PrivateUmask changes the process-wide umask, so it serialises its
// holders through one mutex; a file another thread creates meanwhile only
// gets a narrower mode. WarnIfReadableByOthers may be called from any thread.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace corvane {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// Files created while it lives, by code that takes no mode from us (the
// SQLite driver), get no group or other permission.
class PrivateUmask {
 public:
  PrivateUmask();
  ~PrivateUmask();
  PrivateUmask(const PrivateUmask&) = delete;
  PrivateUmask& operator=(const PrivateUmask&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  mode_t saved_;
};

// One Warning line per path and process when the file exists and other
// users may read it. True when it is so readable.
bool WarnIfReadableByOthers(const std::string& path);

}  // namespace corvane
