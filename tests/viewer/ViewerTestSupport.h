// Shared by the viewer's tests: a fixed time zone, a fixture database with
// PingInfo rows written at chosen times, a context over it with recorded
// charts, and page reading.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../records/TestDb.h"
#include "records/OdbcConnection.h"
#include "viewer/ViewerRun.h"

namespace corvane::histora::test {

using corvane::test::Backend;

// Local time in the tests is China Standard Time (no daylight saving).
void UseTestTimeZone();

struct PingFixtureRow {
  std::string host;
  std::string time;  // "Y-m-d H:M:S"; empty: NULL
  std::optional<int> state = 0;
  int sent = 4, lost = 0, rate = 0, maxRtt = 20, minRtt = 10, aveRtt = 15;
  std::string remark;
  std::optional<long long> workStart, workEnd;
};

inline PingFixtureRow PingAt(std::string host, std::string time, std::optional<int> state) {
  PingFixtureRow row;
  row.host = std::move(host);
  row.time = std::move(time);
  row.state = state;
  return row;
}

class ViewerDb {
 public:
  explicit ViewerDb(Backend backend);
  bool ready() const { return ready_; }
  OdbcConnection& connection() { return connection_; }
  void Add(const PingFixtureRow& row);
  void AddSnmp(const std::string& host, const std::string& time, const std::string& value);
  // A context writing into a fresh output folder, templates from data/,
  // charts recorded instead of drawn.
  ViewerContext Context();
  const std::string& out() const { return out_.path(); }
  std::vector<ChartData> charts;

 private:
  corvane::test::TestDatabase db_;
  corvane::test::TempFolder out_;
  OdbcConnection connection_;
  bool ready_ = false;
};

// A page written by the viewer, converted from GBK.
std::string ReadPage(const std::string& path);
int CountOf(const std::string& text, const std::string& part);

}  // namespace corvane::histora::test
