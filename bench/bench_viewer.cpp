// Histora on 1,000,000 PingInfo rows of 100 hosts (one row per host every
// 5 minutes, about 35 days; runs of 3 down rows) in the embedded database:
// a week report for one host, in our form (one range-tested aggregate per
// slot) and in the literal per-slot form (five DATEDIFF-like queries per
// slot, the unit compared through strftime), a Ping listing of 10,000 rows
// with both charts, and the outage statistic over all hosts for a month.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "records/DbTables.h"
#include "records/OdbcConnection.h"
#include "records/OdbcStatement.h"
#include "viewer/Listings.h"
#include "viewer/Outages.h"
#include "viewer/Reports.h"
#include "viewer/SlotPlan.h"
#include "viewer/ViewerTime.h"
#include "viewer/chart/ChartPicture.h"

namespace {

using namespace corvane;
using namespace corvane::histora;

// At 100 rows per five-minute round this makes 10,000 rounds, so the last row lies 9,999 * 300 =
// 2,999,700 seconds after kBase, early in December.
constexpr long kRows = 1000000;
constexpr const char* kBase = "2026-11-01 00:00:00";

// Owns the database and names its temporary folder. Context() hands out a pointer to db, so the
// fixture must outlive each context made from it.
struct Fixture {
  std::string folder;
  OdbcConnection db;
  bool ready = false;
  ViewerContext Context() {
    ViewerContext c;
    c.db = &db;
    c.dialect = db.dialect();
    c.templateFolder = CORVANE_BENCH_DATA "/";
    c.outFolder = folder;
    c.drawChart = DrawChart;
    // A fixed clock past the last row keeps the reports the same on whatever day the benchmark
    // runs.
    c.now = [] { return ParseTimeText("2026-12-18 00:00:00").value(); };
    return c;
  }
};

// Builds the database on the first call and returns the same fixture afterwards, even when the
// build failed, so callers test ready. The benchmarks call it ahead of their timed loop, which
// keeps the fill out of the measurement.
Fixture& Data() {
  static std::unique_ptr<Fixture> made;
  if (made) return *made;
  made = std::make_unique<Fixture>();
  Fixture& fx = *made;
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-viewer-XXXXXX").string();
    fx.folder = std::string(mkdtemp(pattern.data())) + "/";
    std::string cs = "DRIVER=SQLite3;Database=" + fx.folder + "Corvane.db;JournalMode=WAL;Timeout=2000";
    std::string error;
    if (!fx.db.Connect(cs) || !CreateTables(fx.db, &error)) return fx;
    std::time_t base = ParseTimeText(kBase).value();
    // SQLite then does not wait for the disk, which shortens the fill; durability is of no use in
    // a database deleted at the end.
    fx.db.Execute("PRAGMA synchronous=OFF");
    // Row i belongs to host i % 100 in round i / 100. A host is down while (round + host * 7) %
    // 200 is below 3, which staggers the outages: host 7 adds 49 and is down in rounds 151 to 153,
    // then 351 to 353. Down rows lose all 4 packets; of the others, those with i % 3 = 2 lose one.
    fx.ready = fx.db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows - 1) +
        ") INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, "
        "LostPacketRate, StateFlag, Remark) SELECT '192.0.2.' || (i % 100), datetime(" + std::to_string(base) +
        " + (i / 100) * 300, 'unixepoch', 'localtime'), 20 + i % 37, 5 + i % 7, 10 + i % 19, 4, "
        "CASE WHEN ((i / 100) + (i % 100) * 7) % 200 < 3 THEN 4 ELSE i % 3 / 2 END, 0, "
        "CASE WHEN ((i / 100) + (i % 100) * 7) % 200 < 3 THEN 1 WHEN i % 53 = 0 THEN 4 ELSE 0 END, "
        "'node ' || (i % 100) FROM n");
  }
  return fx;
}

void WeekReport(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.ready) return state.SkipWithError("no database");
  ViewerContext context = f.Context();
  for (auto _ : state) {
    RunOutcome o = BuildReport(context, {"192.0.2.7", ReportKind::kWeekReport, ParseTimeText("2026-11-18").value(), 0});
    if (!o.pageWritten) return state.SkipWithError(o.message.c_str());
  }
}

// The literal form: five queries per slot, the slot's hour compared as the
// database reckons it (no range on the index).
void WeekReportLiteral(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.ready) return state.SkipWithError("no database");
  const char* where = " FROM PingInfo WHERE HostIP LIKE ? AND strftime('%Y-%m-%d %H', RecordTime) = strftime('%Y-%m-%d %H', ?)";
  const std::string sql[] = {
      std::string("SELECT COUNT(*), SUM(SendPackets), SUM(LostPackets)") + where,
      std::string("SELECT MAX(MaxRTT), MIN(MinRTT), AVG(AveRTT)") + where + " AND StateFlag <> 1",
      std::string("SELECT COUNT(*)") + where + " AND StateFlag = 1",
      std::string("SELECT COUNT(*)") + where + " AND StateFlag = 8",
      std::string("SELECT COUNT(*)") + where + " AND StateFlag = 4",
  };
  // Planned once, outside the timed loop, with the kind, day and clock that WeekReport uses.
  auto plan = PlanSlots(ReportKind::kWeekReport, ParseTimeText("2026-11-18").value(), 0,
                        ParseTimeText("2026-12-18 00:00:00").value());
  long long sum = 0;
  for (auto _ : state) {
    for (const PlannedSlot& slot : plan) {
      for (const std::string& q : sql) {
        auto s = f.db.Prepare(q);
        s->BindText(1, "192.0.2.7");
        s->BindTimestampText(2, slot.text);
        // An aggregate without GROUP BY yields one row even when nothing matches, so a single
        // Fetch is enough.
        if (!s->Execute() || !s->Fetch()) break;
        sum += s->GetInt(1).value_or(0);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}

void PingListing10k(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.ready) return state.SkipWithError("no database");
  ViewerContext context = f.Context();
  for (auto _ : state) {
    // The host pattern and the dates cover all the rows, so the limit of 10,000 decides the size
    // of the page.
    RunOutcome o = ListPingRecords(context, {"192.0.2.%", "2026-11-01 00:00:00", "2026-12-31 00:00:00", 10000});
    if (!o.pageWritten) return state.SkipWithError(o.message.c_str());
  }
}

void OutagesAllHostsMonth(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.ready) return state.SkipWithError("no database");
  ViewerContext context = f.Context();
  OutageRequest request;
  request.allHosts = true;
  request.startText = "2026-11-01 00:00:00";
  // November holds 30 * 288 = 8,640 rounds, so the range spans about 864,000 rows.
  request.endText = "2026-11-30 23:59:59";
  request.workStart = ParseTimeText("2000-01-01 08:30:00").value();
  request.workEnd = ParseTimeText("2000-01-01 17:30:00").value();
  for (auto _ : state) {
    RunOutcome o = OutageStatistics(context, request);
    if (!o.pageWritten) return state.SkipWithError(o.message.c_str());
  }
}

// Fixed counts replace the library's own search for an iteration count, which would repeat these
// long runs.
BENCHMARK(WeekReport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WeekReportLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PingListing10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OutagesAllHostsMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform when constructed; the 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Data().folder);
  return 0;
}
