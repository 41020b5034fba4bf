// mbtool sms log: the rows of SmsLog that Quillet lists, newest first, as
// JSON lines, on the database of the program folder's Config.ini.
#include <cstdio>
#include <string>

#include "foundation/ProgramFolder.h"
#include "records/ConnectionString.h"
#include "records/OdbcConnection.h"
#include "siblings/quillet/SmsLogQuery.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

// Lists logged SMS that match a filter, one JSON object a line. The options are gathered into one
// SmsFilter, CheckFilter judges it as a whole, and only a filter that passes leads to a connection
// and a query. The rows are collected completely before the first is printed, so a failed query
// leaves standard output empty.
int RunSmsLog(Args& args);

const MbtoolCommand kSmsLog(
    "sms log",
    "sms log [--from T] [--to T] [--receiver R] [--status S] [--search TEXT] [--limit N] [--folder DIR]\n"
    "                                   SmsLog rows, newest first, as JSON lines (T: \"YYYY-MM-DD[ HH:MM:SS]\",\n"
    "                                   S: sent, failed, timeout, waiting or the code; N default 100)",
    RunSmsLog);

int RunSmsLog(Args& args) {
  quillet::SmsFilter filter;
  filter.from = TakeOption(args, "--from").value_or("");
  filter.to = TakeOption(args, "--to").value_or("");
  filter.receiver = TakeOption(args, "--receiver").value_or("");
  filter.search = TakeOption(args, "--search").value_or("");
  if (auto status = TakeOption(args, "--status")) {
    // An unknown status word leaves the field unset, which would look the same as no --status at
    // all, so it is refused here.
    filter.status = quillet::ParseStatus(*status);
    if (!filter.status) return UsageError(kSmsLog, "--status is sent, failed, timeout, waiting or 0..3");
  }
  if (auto limit = TakeOption(args, "--limit")) {
    try {
      size_t used = 0;
      filter.limit = std::stoll(*limit, &used);
      // A limit that is not wholly a number, such as "20x" (2 of 3 characters used), becomes 0 and
      // is left to CheckFilter, as is one that makes stoll throw. Without --limit the filter's own
      // default stands.
      if (used != limit->size()) filter.limit = 0;
    } catch (const std::exception&) {
      filter.limit = 0;
    }
  }
  // Has to follow all the TakeOption calls, since each removes its words and only strangers are
  // left by now.
  if (!args.empty()) return UsageError(kSmsLog, "unexpected argument '" + args[0] + "'");
  std::string error;
  if (!quillet::CheckFilter(filter, &error)) return UsageError(kSmsLog, error);

  const std::string connectionString = ConnectionStringOfFolder(ProgramFolder());
  OdbcConnection db;
  if (!db.Connect(connectionString)) {
    std::fprintf(stderr, "mbtool: cannot open the database: %s\n",
                 MaskPassword(db.lastError().text).c_str());
    return 1;
  }
  std::vector<quillet::SmsRow> rows;
  if (!quillet::QuerySmsLog(db, filter, &rows, &error)) {
    std::fprintf(stderr, "mbtool: %s\n", error.c_str());
    return 1;
  }
  for (const quillet::SmsRow& row : rows) std::printf("%s\n", quillet::SmsRowJson(row).c_str());
  return 0;
}

}  // namespace
}  // namespace corvane::mbtool
