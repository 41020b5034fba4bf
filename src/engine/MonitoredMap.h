// MonitoredMap: one open map and the monitor engine that checks it, owned
// together so that they always go in the one safe order. The host of a map
// document (Meshboard's map window, mbtool's session, a test) holds one per
// open map; views and tools only observe it.
//
// Ownership and teardown:
// - The map is declared first and freed last: the engine holds a reference
//   to it, and its workers read the map's lists until they are joined.
// - Destroying a MonitoredMap stops the engine and joins its threads (the
//   engine's destructor) before the map is freed. The host may stop the
//   engine earlier (closing the document does).
// - Observers are not owned: a view attaches itself as the engine's sink,
//   hooks and the map's canvas, and detaches before it goes; it must go
//   before the MonitoredMap (Meshboard's window destroys its view first).
//
// Threads: created, used and destroyed on the owner thread (see
// MonitorEngine.h for the workers).
#pragma once

#include "engine/MonitorEngine.h"
#include "engine/Probes.h"
#include "foundation/AppSettings.h"
#include "map/NetMap.h"

namespace corvane {

class MonitoredMap {
 public:
  explicit MonitoredMap(AppSettings& settings, ProbesFactory probes = SystemProbesFactory())
      : map_(settings), engine_(map_, std::move(probes)) {}

  CNetMap& Map() { return map_; }
  const CNetMap& Map() const { return map_; }
  MonitorEngine& Engine() { return engine_; }
  const MonitorEngine& Engine() const { return engine_; }

 private:
  CNetMap map_;           // first: freed after the engine
  MonitorEngine engine_;  // stopped and joined by its destructor
};

}  // namespace corvane
