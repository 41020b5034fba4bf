// The state file of `mbtool check --state FILE`: each address's state after
// the last check, so that the next run (a cron job) compares with it and
// raises an alarm only when a state changed, as a long-running monitor does.
//
// Format (our own, text): a first line "corvane-check-state 1", then one
// line per address slot: "NODE_ID SLOT STATE ADDRESS". Written to a
// temporary file beside FILE, synced and renamed over it: a reader sees the
// old file or the new one, never half of one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "map/NetMap.h"

namespace corvane::mbtool {

class CheckStateFile {
 public:
  // Reads `path`. A missing file is an empty state (the first run); a file
  // that is no state file is an error (`error` says why), not overwritten.
  static std::optional<CheckStateFile> Load(const std::string& path, std::string& error);
  // Gives every slot of `map` found in the file its previous state.
  void ApplyTo(CNetMap& map) const;
  // Writes the states of every checked slot of `map`; false with `error`.
  static bool Save(const std::string& path, const CNetMap& map, std::string& error);

 private:
  using Key = std::tuple<int, int, std::string>;  // node id, slot, address
  std::map<Key, int> states_;
};

}  // namespace corvane::mbtool
