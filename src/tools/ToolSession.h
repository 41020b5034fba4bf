// One map opened with its engine for the mbtool commands that run it (check,
// trace, monitor, snmp scan): the engine's messages are handled on the main
// thread, as the map view's UI thread would; results are JSON lines.
//
// Threads: the main thread owns the session; the engine's workers post to
// its queue. The queue and the database are declared first: they outlive the
// engine that posts and records to them.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/MonitoredMap.h"
#include "foundation/AppSettings.h"
#include "records/RecordsStartup.h"

namespace corvane::mbtool {

// Exit status of a run whose result rows did not all reach the database.
inline constexpr int kRowsLost = 3;

// Names given on the command line are the caller's, taken against the
// directory mbtool started in (the engine's log lines show them whole).
inline std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

struct ToolSession {
  explicit ToolSession(AppSettings& runSettings);
  // The check overlay is a display's flag: a run without one leaves the
  // stored value as it was.
  ~ToolSession();
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  AppSettings& settings;
  const int storedOverlay;
  MessageQueue queue;
  RecordsStartup records;
  std::unique_ptr<MonitoredMap> document;
  MonitorEngine* engine = nullptr;  // the document's
  std::string path;

  // Opens the map and starts its engine; with `record` the result database
  // too (rows wait in memory while it is away). False, said on standard
  // error, for a map that cannot be read.
  bool Open(const std::string& mapPath, bool record);
  // Closes the database (a second call finds it closed); the rows of this run
  // that never reached it, also said on standard error.
  size_t CloseDatabase();
  // Handles messages until `done` or the stop flag; `each` sees a message
  // before the engine handles it and may handle it itself (returns true).
  template <typename Done, typename Each>
  void Pump(Done done, Each each, const std::atomic<bool>* stop = nullptr) {
    while (!done() && !(stop && *stop)) {
      if (!queue.Wait(200)) continue;
      for (auto& m : queue.TakeAll())
        if (!each(m)) engine->HandleResult(m);
      std::fflush(stdout);  // the lines of what came together, at once
    }
  }
};

// One checked address slot as a JSON line (and its alarm line with
// `printAlarm`); the alarm decision is taken here, before the engine would
// (the line shows the state it compared).
void ReportSlot(ToolSession& s, MonitorMessage& m, bool print, bool printAlarm);
bool IsSlotDone(const MonitorMessage& m);

}  // namespace corvane::mbtool
