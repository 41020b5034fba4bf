// CDataProcess, Kestrel's one service object: binds the modem library,
// routes notification texts to SMS and mail, keeps the scheduled SMS and
// the SMS log.
//
// Threads: the exports call it on the host's thread; the scheduler thread
// sends scheduled SMS (DeliverSms) while holding the pending lock; Gannet's
// worker calls SendResultCallback. `pendingMutex_` guards the pending list,
// `stateMutex_` the texts lastError/lastReceived and the test-window hook.
// Start, Stop and the binding run on the host's thread only; Stop joins
// the scheduler before the modem library is freed, so no thread calls into
// a freed library. The SMS log store serialises itself.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Event.h"
#include "notify/GannetBinding.h"
#include "notify/NotifySettings.h"
#include "notify/PendingSms.h"
#include "notify/SmsLogStore.h"

namespace corvane::kestrel {

// NotifyEventMessage: wParam 0 a send result (lParam the code), 1 a received SMS.
inline constexpr int kNotifyEventMessage = 0x52F;

struct DataProcessHooks {
  // Starts the mail program with its one argument; the pid or -1.
  // Default: StartProgram("postrider", {argument}).
  std::function<int(const std::string& argument)> startMailer;
  // The current calendar time for the scheduler. Default: std::time.
  std::function<std::time_t()> clock;
};

class CDataProcess {
 public:
  explicit CDataProcess(NotifySettings settings, DataProcessHooks hooks = {});
  ~CDataProcess();
  CDataProcess(const CDataProcess&) = delete;
  CDataProcess& operator=(const CDataProcess&) = delete;

  bool Start();
  void Stop();

  // Texts are UTF-8.
  bool OnSend(const std::string& text, int type);
  bool Dispatch(const std::string& list, const std::string& text, int type);
  bool DeliverSms(const std::string& address, const std::string& text);
  bool DeliverMail(const std::string& address, const std::string& text);

  void AddPendingSms(const std::string& phone, const std::string& message, const std::string& key,
                     std::int32_t start, std::int32_t end);
  void RemovePendingSms(const std::string& key);
  size_t PendingCount();
  // One pass of the scheduler at calendar time `now` (the thread calls it
  // once a minute with the clock's time).
  void RunSchedulerPass(std::time_t now);
  bool SchedulerRunning() const { return schedulerThread_.joinable(); }

  // The modem library loaded (without starting the modem), for the dialogs.
  bool LoadModemLibrary();
  std::string RunAtCommand(const std::string& command);
  void OpenModemSettings();

  bool modemOpen() const { return modemOpen_; }
  std::string lastError();
  std::string lastReceived();
  NotifySettings& settings() { return settings_; }
  SmsLogStore& store() { return store_; }

  // The open test dialog: receives (wParam, lParam) of NotifyEventMessage;
  // the dialog posts it onto its own thread. Empty clears it.
  void SetTestWindow(std::function<void(int, long)> post);

  // Gannet's callbacks; `user` is the CDataProcess address.
  static void SendResultCallback(int id, int result, unsigned long user);
  static void ReceiveCallback(int index, std::string sender, std::string time, std::string content,
                              unsigned long user);

 private:
  void SetLastError(const std::string& text);
  void PostToTestWindow(int wParam, long lParam);
  void SchedulerLoop();

  NotifySettings settings_;
  DataProcessHooks hooks_;
  SmsLogStore store_;
  GannetBinding gannet_;
  std::atomic<bool> modemOpen_{false};  // read by the scheduler thread

  std::mutex pendingMutex_;
  std::vector<std::unique_ptr<PendingSms>> pending_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};  // ends a pass early while Stop waits
  Event wake_{false};
  std::thread schedulerThread_;

  std::mutex stateMutex_;
  std::string lastError_;
  std::string lastReceived_;
  std::function<void(int, long)> testWindow_;
};

}  // namespace corvane::kestrel
