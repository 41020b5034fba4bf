// mbtool db: creates the tables of the result database, adds accounts,
// checks a login and prints the newest rows, on the database that the DB
// keys of Config.ini in the program folder name.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "records/AccountRule.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/LoginState.h"
#include "foundation/JsonText.h"
#include "tools/MbtoolCommand.h"
#include "records/OdbcStatement.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Rights.h"
#include "records/UserStore.h"

namespace corvane::mbtool {
namespace {

using namespace corvane;

// Declared ahead of its definition at the end because the sub-commands pass it to UsageError,
// while its initializer needs RunDb, which calls them. extern makes this a declaration only; a
// plain const object would have to be initialized here.
extern const MbtoolCommand kDbCommand;

// Reports a failure itself, so callers only return 1. The driver's text and the connection string
// both go through MaskPassword, as the string can carry the database password.
bool Connect(OdbcConnection& connection, const std::string& connectionString) {
  if (connection.Connect(connectionString)) return true;
  std::fprintf(stderr, "mbtool: cannot open the database: %s\n  connection: %s\n",
               MaskPassword(connection.lastError().text).c_str(), MaskPassword(connectionString).c_str());
  return false;
}

// The store's last failure on standard error: the driver's text, which
// holds the SQLSTATE ("[22001] ..."); exit status 1.
int StoreFailed(const char* what, const UserStore& store) {
  std::fprintf(stderr, "mbtool: %s failed: %s\n", what, MaskPassword(store.lastError().text).c_str());
  return 1;
}

// One line from standard input without its line end; from a terminal
// without echo, after a prompt on standard error.
std::optional<std::string> ReadPassword(const char* prompt) {
  // Only a terminal gets the prompt and the echo change; piped input is read as a plain line.
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo bit is cleared: line editing stays as the terminal had it, and getline still
    // receives a whole line.
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Terminal settings outlast the process, so they are put back before the result of the read is
    // looked at; otherwise the caller's shell would stay without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The Enter that ended the line was not echoed, so the cursor still stands behind the prompt.
    std::fputs("\n", stderr);
  }
  // End of input without a character gives nullopt, while an empty line gives an empty string. A
  // last line without a line end still counts.
  if (!got && line.empty()) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

// A decimal number, or hexadecimal after "0x".
std::optional<long> ParseNumber(const std::string& text) {
  // Only a lower-case prefix counts: "0x1F" gives 31, while "0X1F" is read as decimal, stops at
  // the X and is refused.
  bool hex = text.rfind("0x", 0) == 0;
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  long value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // The whole text must be a number: "12a" stops early, "0x" leaves no digits, and a value too
  // large for long sets ec. A minus sign passes, so callers check the range themselves.
  if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

int Init(Args& args) {
  // RunDb has already taken out "--folder DIR", so anything left here is unknown.
  if (!args.empty()) return UsageError(kDbCommand, "unexpected argument '" + args[0] + "'");
  std::string connectionString = ConnectionStringOfFolder(ProgramFolder());
  OdbcConnection connection;
  if (!Connect(connection, connectionString)) return 1;
  std::string error;
  if (!CreateTables(connection, &error)) {
    std::fprintf(stderr, "mbtool: creating the tables failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("tables ready (%s): PingInfo SnmpInfo admin SmsLog\n", connection.DbmsName().c_str());
  return 0;
}

// The checks run from cheap to costly: name and mask before the database is opened, the existing
// account before the password is asked for, so nobody types a password for an account that cannot
// be added.
int AddUser(Args& args) {
  auto rightsText = TakeOption(args, "--rights");
  if (args.size() != 1) return UsageError(kDbCommand, "adduser takes one account name");
  // The login dialog's rule: blanks at both ends are not part of the name.
  const std::string name = AccountText(args[0]);
  if (auto problem = AccountNameProblem(name))
    return UsageError(kDbCommand, "the account name '" + args[0] + "' cannot be used: " + *problem);
  // The administrator gets every right; other accounts none until given.
  long rights = IsAdminName(name) ? 0 : kNoRights;
  if (rightsText) {
    auto parsed = ParseNumber(*rightsText);
    // The mask holds withheld rights, so 0 grants everything. "0x3F" is 63 and accepted, 64 is
    // refused; a given mask replaces the default for the administrator too.
    if (!parsed || *parsed < 0 || *parsed > kNoRights)
      return UsageError(kDbCommand, "--rights takes a mask from 0 to 63");
    rights = *parsed;
  }
  std::string connectionString = ConnectionStringOfFolder(ProgramFolder());
  // Opened only so that a connection failure is reported by Connect before any question is asked;
  // the store gets the connection string, not this connection.
  OdbcConnection probe;
  if (!Connect(probe, connectionString)) return 1;
  probe.Disconnect();
  UserStore store(connectionString);
  const std::optional<bool> exists = store.NameExists(name);
  // An empty result means the accounts could not be read, which must not pass for a free name.
  if (!exists) return StoreFailed("reading the accounts", store);
  if (*exists) {
    std::fprintf(stderr, "mbtool: the account '%s' exists already\n", name.c_str());
    return 1;
  }
  auto password = ReadPassword("Password: ");
  // Trimmed by the same rule as the name, so a password of blanks alone becomes empty and is
  // refused below.
  if (password) password = AccountText(*password);
  if (!password || password->empty()) {
    std::fputs("mbtool: no password on standard input\n", stderr);
    return 1;
  }
  // Typing without echo hides mistakes, so a terminal is asked twice; piped input supplies a
  // single line.
  if (isatty(STDIN_FILENO)) {
    auto again = ReadPassword("Again: ");
    if (!again || AccountText(*again) != *password) {
      std::fputs("mbtool: the two passwords differ\n", stderr);
      return 1;
    }
  }
  if (!store.AddUser(name, *password, static_cast<int>(rights))) return StoreFailed("adding the account", store);
  std::printf("account '%s' added with rights mask %ld\n", name.c_str(), rights);
  return 0;
}

int Login(Args& args) {
  if (args.size() != 1) return UsageError(kDbCommand, "login takes one account name");
  std::string connectionString = ConnectionStringOfFolder(ProgramFolder());
  OdbcConnection probe;
  if (!Connect(probe, connectionString)) return 1;
  probe.Disconnect();
  auto password = ReadPassword("Password: ");
  if (!password) {
    std::fputs("mbtool: no password on standard input\n", stderr);
    return 1;
  }
  UserStore store(connectionString);
  int result = store.CheckLogin(args[0], *password);
  std::printf("%d\n", result);
  // A negative result covers both a refused login and a failed query; the store's error text tells
  // them apart. The number is already on standard output in either case.
  if (result < 0 && !store.lastError().text.empty()) return StoreFailed("checking the login", store);
  return result < 0 ? 1 : 0;
}

int Rows(Args& args) {
  std::string tableArg = TakeOption(args, "--table").value_or("PingInfo");
  std::string limitArg = TakeOption(args, "--limit").value_or("20");
  if (!args.empty()) return UsageError(kDbCommand, "unexpected argument '" + args[0] + "'");
  // The account table's password hashes stay inside.
  const TableDef* table = FindTable(tableArg);
  if (table == nullptr || std::string_view(table->name) == "admin")
    return UsageError(kDbCommand, "--table is PingInfo, SnmpInfo or SmsLog");
  auto limit = ParseNumber(limitArg);
  if (!limit || *limit < 1 || *limit > 1000000) return UsageError(kDbCommand, "--limit takes 1 to 1000000");

  OdbcConnection connection;
  if (!Connect(connection, ConnectionStringOfFolder(ProgramFolder()))) return 1;
  // Both names come from the table definition, not from the argument, since they are joined into
  // the SQL text, where a parameter cannot stand for an identifier. Descending order on the first
  // column puts the newest rows first.
  const std::string name = table->name, key = table->columns.front().name;
  std::string sql;
  bool bindLimit = true;
  switch (connection.dialect()) {
    case Dialect::kSqlServer:
      // SQL Server accepts a parameter in TOP only within parentheses.
      sql = "SELECT TOP (?) * FROM " + name + " ORDER BY " + key + " DESC";
      break;
    case Dialect::kAccess:  // TOP takes no parameter there; the number is ours
      sql = "SELECT TOP " + std::to_string(*limit) + " * FROM " + name + " ORDER BY " + key + " DESC";
      bindLimit = false;
      break;
    default:
      sql = "SELECT * FROM " + name + " ORDER BY " + key + " DESC LIMIT ?";
  }
  auto select = connection.Prepare(sql);
  // The Access statement has no parameter marker, so nothing may be bound to it.
  if (select->ok() && bindLimit) select->BindInt(1, *limit);
  if (!select->ok() || !select->Execute()) {
    std::fprintf(stderr, "mbtool: reading %s failed: %s\n", name.c_str(), connection.lastError().text.c_str());
    return 1;
  }
  // Keys as our table definitions spell them, whatever case the driver
  // reports (PostgreSQL folds them to lower case); a column we do not
  // define keeps the driver's name.
  int columns = select->ColumnCount();
  std::vector<std::string> names;
  std::vector<bool> numeric;
  // Statement columns count from 1, the two vectors from 0, hence the c - 1 below.
  for (int c = 1; c <= columns; ++c) {
    const std::string reported = select->ColumnName(c);
    const ColumnDef* ours = FindColumn(*table, reported);
    names.push_back(ours ? ours->name : reported);
    // For a defined column our own kind decides, whatever type the driver reports; the driver is
    // asked only about columns we do not define.
    numeric.push_back(ours ? ours->kind == ColumnKind::kCounter || ours->kind == ColumnKind::kInteger
                           : select->ColumnIsNumeric(c));
  }
  while (select->Fetch()) {
    std::string line = "{";
    for (int c = 1; c <= columns; ++c) {
      if (c > 1) line += ",";
      line += JsonString(names[c - 1]) + ":";
      auto value = select->GetText(c);
      if (!value)
        line += "null";
      else if (numeric[c - 1])
        line += ParseNumber(*value) ? *value : JsonString(*value);
      else
        line += JsonString(*value);
    }
    std::printf("%s}\n", line.c_str());
  }
  return 0;
}

int RunDb(Args& args) {
  // Must come before any sub-command runs, because each takes its connection string from
  // ProgramFolder().
  TakeFolderOption(args);
  if (args.empty()) return UsageError(kDbCommand, "missing sub-command");
  std::string sub = args[0];
  // The sub-commands count their arguments, so their own name must be gone first.
  args.erase(args.begin());
  if (sub == "init") return Init(args);
  if (sub == "adduser") return AddUser(args);
  if (sub == "login") return Login(args);
  if (sub == "rows") return Rows(args);
  return UsageError(kDbCommand, "unknown sub-command '" + sub + "'");
}

const MbtoolCommand kDbCommand(
    "db",
    "db init [--folder DIR]                      create the missing tables (SQLite, PostgreSQL)\n"
    "db adduser NAME [--rights MASK] [--folder DIR]  add an account; password from standard input\n"
    "                                            (MASK: withheld rights, 0..63; default 0 for admin, 63 "
    "else)\n"
    "db login NAME [--folder DIR]                check a password from standard input; prints the mask or "
    "-1\n"
    "db rows [--table T] [--limit N] [--folder DIR]  newest rows of PingInfo (default), SnmpInfo or SmsLog\n"
    "                                            as JSON lines (N default 20)",
    RunDb);

}  // namespace
}  // namespace corvane::mbtool
