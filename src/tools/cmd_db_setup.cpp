// mbtool db test / db migrate: Dataforge's connection test and its copy of
// every record to another database.
#include <cstdio>
#include <iostream>
#include <string>

#include "foundation/ProgramFolder.h"
#include "records/ConnectionString.h"
#include "records/OdbcConnection.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/dataforge/ConnectionProbe.h"
#include "siblings/dataforge/MigrateRows.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

// Tests a database connection and copies the records from the configured database to another one.
// Both commands build their connection strings first, from an option or from the program folder's
// settings, and can complete the given one with a password read from standard input. The test
// leaves the connecting to ProbeConnection and prints its report. The copy opens source and target
// itself, and hands both to MigrateRows only when each is connected and the two strings differ.
int RunTest(Args& args);
int RunMigrate(Args& args);

// With --password-stdin the password of CONN is read from standard input
// (one line) instead of standing on the command line, where every user of
// the machine can read it in the process list.
bool AddPasswordFromStdin(Args& args, std::string* connection) {
  // Without the switch nothing is read and the connection string stays as it is, which counts as
  // success.
  if (!TakeSwitch(args, "--password-stdin")) return true;
  std::string line;
  // At the end of input the line stays empty, and the keyword is then appended with no value.
  std::getline(std::cin, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // The password is appended without quoting. A ';' would end its value and start a new keyword,
  // and braces are the quoting characters of ODBC connection strings, so all three are refused.
  if (line.find_first_of(";{}") != std::string::npos) {
    std::fputs("mbtool: a password holding ';', '{' or '}' cannot be passed this way\n", stderr);
    return false;
  }
  *connection += ";PWD=" + line;
  return true;
}

const MbtoolCommand kDbTest(
    "db test",
    "db test [--connection CONN [--password-stdin]] [--folder DIR]  connects (default: the DB keys of\n"
    "                                            Config.ini) and reports the driver, the server version and\n"
    "                                            our tables; --password-stdin reads CONN's password",
    RunTest);
const MbtoolCommand kDbMigrate(
    "db migrate",
    "db migrate --to CONN [--password-stdin] [--append] [--folder DIR]  copies every row of PingInfo,\n"
    "                                            SnmpInfo, admin and SmsLog from the configured database to\n"
    "                                            CONN; --append when the target tables hold rows already;\n"
    "                                            --password-stdin reads CONN's password",
    RunMigrate);

int RunTest(Args& args) {
  auto given = TakeOption(args, "--connection");
  // The switch is looked for only when --connection was given. Alone it stays in args, and the
  // next check reports it as an unexpected argument.
  if (given && !AddPasswordFromStdin(args, &*given)) return 1;
  if (!args.empty()) return UsageError(kDbTest, "unexpected argument '" + args[0] + "'");
  const std::string connectionString = given ? *given : ConnectionStringOfFolder(ProgramFolder());
  // Printed before the attempt, so the target is on record even when connecting fails or takes
  // long.
  std::printf("connection: %s\n", MaskPassword(connectionString).c_str());
  const dataforge::ProbeReport report = dataforge::ProbeConnection(connectionString);
  if (!report.connected) {
    std::fprintf(stderr, "mbtool: cannot connect: %s\n", report.error.c_str());
    return 1;
  }
  std::printf("dbms: %s %s\ndriver: %s\n", report.dbms.c_str(), report.version.c_str(), report.driver.c_str());
  // A missing table is only reported; the exit code stays 0 because the connection itself worked.
  for (const auto& [name, exists] : report.tables) std::printf("table %s: %s\n", name.c_str(), exists ? "yes" : "missing");
  return 0;
}

int RunMigrate(Args& args) {
  auto to = TakeOption(args, "--to");
  const bool append = TakeSwitch(args, "--append");
  // Checked before the password is read, so a command without a target does not sit waiting for
  // input.
  if (!to || to->empty()) return UsageError(kDbMigrate, "db migrate needs --to CONNECTION");
  if (!AddPasswordFromStdin(args, &*to)) return 1;
  if (!args.empty()) return UsageError(kDbMigrate, "unexpected argument '" + args[0] + "'");
  const std::string from = ConnectionStringOfFolder(ProgramFolder());
  // Both connections stay open together, since MigrateRows is given the source and the target in
  // one call.
  OdbcConnection source, target;
  if (!source.Connect(from)) {
    std::fprintf(stderr, "mbtool: cannot open the configured database: %s\n",
                 MaskPassword(source.lastError().text).c_str());
    return 1;
  }
  if (!target.Connect(*to)) {
    std::fprintf(stderr, "mbtool: cannot open %s: %s\n", MaskPassword(*to).c_str(),
                 MaskPassword(target.lastError().text).c_str());
    return 1;
  }
  // Copying a database onto itself would read and fill the same tables, so equal strings end the
  // command before any row is handled.
  if (*to == from) {
    std::fputs("mbtool: the target is the configured database itself\n", stderr);
    return 1;
  }
  dataforge::MigrateOptions options;
  options.append = append;
  long long shown = 0;
  options.progress = [&](const std::string& table, long long done, long long total) {
    if (done - shown >= 10000 || done == total) {
      // Progress goes to standard error, which leaves the summary as the only text on standard
      // output.
      std::fprintf(stderr, "mbtool: %s: %lld / %lld\n", table.c_str(), done, total);
      shown = done;
    }
    return true;
  };
  const dataforge::MigrateReport report =
      dataforge::MigrateRows(siblings::ToolOperator(), std::nullopt, source, target, options);
  // Printed for a failed copy too; the exit code alone tells the two apart for a script.
  std::printf("%s\n", report.Summary().c_str());
  return report.ok ? 0 : 1;
}

}  // namespace
}  // namespace corvane::mbtool
