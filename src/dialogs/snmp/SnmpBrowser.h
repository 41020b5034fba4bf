// SnmpBrowser: what the SNMP page of the node dialog decides and keeps,
// without a window: the OID list from the OID file, the community, GET and
// SET through the session layer with the page's log text, the answer's
// value lines, the state of the two buttons.
//
// Threads and ownership:
// - The page's UI thread makes every call. The session's reply thread only
//   calls the poster given to the constructor, which must run the task on
//   the UI thread (the page: a queued call on itself; tests: their own
//   queue). The task calls OnAnswer there.
// - The browser owns its session (and with it the reply thread); the
//   destructor closes it, so no task is posted afterwards. A posted task
//   that runs after the browser is gone must not be run: the page's queued
//   call is bound to the page and dropped with it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/snmp/SnmpSession.h"
#include "foundation/OidList.h"

namespace corvane {

// A message box the page shows (caption "提示"); `stop` for the stop icon.
struct BrowserNotice {
  std::string text;
  bool stop = false;
};

class SnmpBrowser {
 public:
  using Poster = std::function<void(std::function<void()>)>;

  // `address`: the node's first address (empty when it has none).
  SnmpBrowser(std::string address, Poster toUiThread, int port = kSnmpDefaultPort);
  ~SnmpBrowser();

  // Opening: the record's community ("public" when empty) and OID file
  // (the default file when empty), then the list.
  void Open(const std::string& community, const std::string& oidFile);
  void LoadList(const std::string& oidFile);

  const std::string& Community() const { return community_; }
  void SetCommunity(std::string community) { community_ = std::move(community); }
  const std::string& OidFile() const { return oidFile_; }
  const std::vector<std::string>& List() const { return list_; }
  const std::string& Log() const { return log_; }
  bool GetEnabled() const { return getEnabled_; }
  bool SetEnabled() const { return setEnabled_; }
  bool Available() const { return session_.Ready(); }

  // "GET": a notice when a check before the request refuses.
  std::optional<BrowserNotice> Get();
  // "SET" before its dialog: a notice when SNMP is not available.
  std::optional<BrowserNotice> BeginSet();
  // After the dialog: none when it was cancelled.
  void FinishSet(const std::optional<std::pair<std::string, std::string>>& oidAndValue);
  // The answer to a GET or SET, on the UI thread.
  void OnAnswer();

 private:
  void Append(const std::string& line) { log_ += "\r\n" + line; }
  bool EnsureSession();
  std::string NameOf(const std::string& oid) const;

  std::string address_;
  Poster post_;
  SnmpSession session_;
  std::string community_;
  std::string oidFile_;
  std::vector<std::string> list_;
  std::vector<std::string> values_;  // the value text per list entry
  std::string log_;
  bool getEnabled_ = false;
  bool setEnabled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
