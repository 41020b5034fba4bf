// The SMS log store: one SmsLog row per SMS handed to the modem, updated
// later with the outcome. The new row's ID is read the way the dialect
// gives it for this connection (never "the newest row", which on a shared
// database may be another station's).
//
// Threads: used from the host thread, the scheduler thread and Gannet's
// worker (through the send-result callback); one mutex runs the
// operations one at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace corvane {
class OdbcConnection;
}

namespace corvane::kestrel {

class SmsLogStore {
 public:
  SmsLogStore();
  ~SmsLogStore();
  SmsLogStore(const SmsLogStore&) = delete;
  SmsLogStore& operator=(const SmsLogStore&) = delete;

  // Opens `connectionString` (creates SmsLog where missing). Logs the
  // failure with the password masked.
  bool OpenStore(const std::string& connectionString);
  bool IsOpen();
  // The new row's ID, or 0 on failure. Texts are UTF-8.
  long long RecordSms(const std::string& phone, const std::string& content, int result);
  bool UpdateSmsStatus(long long id, int result);
  void CloseStore();

 private:
  std::mutex mutex_;
  std::unique_ptr<OdbcConnection> connection_;
};

}  // namespace corvane::kestrel
