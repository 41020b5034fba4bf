/*
 * Runs one map with its engine and reports checked addresses without a view. Open wires the
 * message queue, the engine, the map and, on request, the result recorder. A queued message that
 * passes IsSlotDone can go to ReportSlot, which decides its alarm and prints it. Teardown stops
 * the engine, then closes the database, then puts back the settings flag saved at construction.
 */
#include "tools/ToolSession.h"

#include <cstdio>

#include "foundation/JsonText.h"
#include "map/MapDocument.h"
#include "tools/ToolDocumentHost.h"

namespace corvane::mbtool {

ToolSession::ToolSession(AppSettings& runSettings)
    : settings(runSettings), storedOverlay(runSettings.IsHidePingLine) {}

ToolSession::~ToolSession() {
  if (engine) engine->StopEngine();  // no row arrives after the close
  CloseDatabase();
  settings.IsHidePingLine = storedOverlay;
}

bool ToolSession::Open(const std::string& mapPath, bool record) {
  path = mapPath;
  document = std::make_unique<MonitoredMap>(settings);
  engine = &document->Engine();
  // Set before the start, so that messages of the started engine have a queue to go to.
  engine->SetSink(&queue);
  engine->StartEngine();
  ToolDocumentHost host(*engine);
  const auto opened = OpenMapSequence(document->Map(), mapPath, std::string(), host);
  if (!opened) {
    const bool older = opened.error().kind == MapFileError::kOlderVersion;
    std::fprintf(stderr, "mbtool: %s: %s\n", mapPath.c_str(),
                 older ? "a map of an older version (convert it first)" : "not a readable map file");
    // The started engine is left to the destructor, which stops it.
    return false;
  }
  if (record) {
    // Rows wait in memory while the database is away, from the start on.
    ResultDbOptions options;
    options.onWaitingChange = [](const RecorderStatus& status) {
      // The last branch is left with connected but holding: the database answers, yet rows still
      // wait.
      if (status.connected && !status.holding)
        std::fputs("mbtool: the result database answers again: the waiting rows are written\n", stderr);
      else if (!status.connected)
        std::fprintf(stderr,
                     "mbtool: the result database does not answer: %zu rows wait in memory and are "
                     "written when it does\n",
                     status.waitingRows);
      else
        std::fprintf(stderr, "mbtool: the result database refuses rows: %zu wait in memory (see the log)\n",
                     status.waitingRows);
    };
    records = StartRecords(settings, std::move(options));
    engine->SetRecorder(records.resultDb.get());
  }
  return true;
}

size_t ToolSession::CloseDatabase() {
  // No recorder exists when Open was not asked to record or failed before that step: no rows are
  // lost.
  if (!records.resultDb) return 0;
  const size_t lost = records.resultDb->Close();
  if (lost > 0) std::fprintf(stderr, "mbtool: %zu result rows could not be written to the database\n", lost);
  return lost;
}

void ReportSlot(ToolSession& s, MonitorMessage& m, bool print, bool printAlarm) {
  // The code carries the slot: kCodeSlotDone + 2 is address 2. IsSlotDone must hold first, since
  // neither the node nor the index is checked here.
  const int i = m.code - kCodeSlotDone;
  const MapNode& n = *m.node;
  const ADDRINFO& a = n.addr[i];
  // a refers to the live slot, so the value is copied before the alarm call works on that same
  // slot.
  const int prevState = a.nPrevState;
  std::optional<std::string> alarm = s.engine->RaiseCheckAlarm(m.node, i);
  if (print)
    std::printf(
        "{\"id\":%d,\"name\":%s,\"slot\":%d,\"addr\":%s,\"sent\":%d,\"lost\":%d,\"lossRate\":%d,"
        "\"min\":%d,\"max\":%d,\"avg\":%d,\"rtt\":%d,\"state\":%d,\"prevState\":%d,\"alarm\":%s}\n",
        n.nId, JsonString(GetText(n.szName)).c_str(), i, JsonString(GetText(a.szAddr)).c_str(), a.nSent,
        a.nLost, a.nLossRate, a.nMinRtt, a.nMaxRtt, a.nAvgRtt, m.rtt, a.nState, prevState,
        alarm ? JsonString(*alarm).c_str() : "null");
  if (printAlarm && alarm)
    std::printf("{\"alarm\":%s,\"id\":%d,\"name\":%s,\"slot\":%d,\"addr\":%s}\n", JsonString(*alarm).c_str(),
                n.nId, JsonString(GetText(n.szName)).c_str(), i, JsonString(GetText(a.szAddr)).c_str());
}

bool IsSlotDone(const MonitorMessage& m) {
  return m.node && m.code >= kCodeSlotDone && m.code < kCodeSlotDone + kMaxNodeAddrs;
}

}  // namespace corvane::mbtool
