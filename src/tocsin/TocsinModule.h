// The alarm module behind the exports: a queue of alarms and one worker
// thread that writes "Alarm.log" and hands SMS and mail to Kestrel; the
// window and the sound go to a presenter (the Qt side, on the UI thread).
//
// Threads: Create, Close and Options are called by the UI thread. Post may be
// called from any thread between Create and Close; it only copies the request
// into the queue (under `mutex_`) and hands it to the presenter, whose
// Present must itself be safe to call from any thread. The worker thread is
// the only user of the Kestrel library's Send and of the alarm log file; it
// is joined by Close after the queue is drained, before Kestrel is unloaded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tocsin/AlarmRequest.h"
#include "tocsin/KestrelLibrary.h"

namespace corvane::tocsin {

class AlarmPresenter {
 public:
  virtual ~AlarmPresenter() = default;
  virtual void Present(const AlarmRequest& request) = 0;
  virtual void ShowWindow() {}
  virtual int UnseenCount() const { return 0; }
};

class AlarmModule {
 public:
  AlarmModule() = default;
  ~AlarmModule();

  using PresenterFactory = std::function<std::unique_ptr<AlarmPresenter>(const std::string& folder)>;
  // `folder`: the program folder (empty: the current directory). The
  // factory (may be empty) makes the presenter for the resolved folder.
  void Create(const std::string& kestrelName, const std::string& folder,
              const PresenterFactory& makePresenter);
  void Close();
  bool IsCreated() const;

  void Post(AlarmRequest request);
  void Options();
  int IsNotify() const;
  // The alarm window again, through the presenter (nothing without one).
  void ShowWindow();
  int UnseenCount() const;

  const std::string& Folder() const { return folder_; }
  std::string AlarmLogPath() const { return logFolder_ + "Alarm.log"; }

 private:
  void Run();
  void Handle(const AlarmRequest& request);

  std::string folder_;
  std::string logFolder_;
  KestrelLibrary kestrel_;

  static constexpr size_t kMaxQueued = 4096;

  mutable std::mutex mutex_;  // guards queue_, dropped_, running_, presenter_
  std::condition_variable wake_;
  std::deque<AlarmRequest> queue_;
  size_t dropped_ = 0;
  bool running_ = false;
  std::unique_ptr<AlarmPresenter> presenter_;
  std::thread worker_;
};

// The process's one module (the exports use it).
AlarmModule& Module();

}  // namespace corvane::tocsin
