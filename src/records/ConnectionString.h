// The connection string of the result database, composed from the `DB`
// keys of Config.ini by the one rule Meshboard, Kestrel and Histora share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The `DB` keys as read (UTF-8).
struct DbKeys {
  std::string DSN = "Default";
  std::string DBQ;
  std::string PWD;
};

// The embedded database: the SQLite3 ODBC driver on a file.
inline constexpr std::string_view kEmbeddedDriver = "SQLite3";
inline constexpr std::string_view kEmbeddedDefaultFile = "Corvane.db";
// The shipped value of the deployment setting DbDefaultPwd.
inline constexpr std::string_view kShippedDbDefaultPwd = "Cvn#Db2012";

// True when `DSN`, trailing blanks removed and in lower case, is empty or
// "default": the embedded database.
bool IsEmbeddedDsn(std::string_view dsn);

// The rule:
//  1. start with the embedded form "DRIVER=SQLite3;Database=<file>;..." on
//     the file `DBQ` (default Corvane.db), made absolute against
//     `programFolder`, in WAL mode;
//  2. any other `DSN` replaces the whole string, and then
//  3. a non-blank `DBQ` appends ";DBQ=" and the value;
//  4. a non-blank `PWD` appends ";PWD=" and the value ("default" in any
//     case: the value of `defaultPwd()`, the deployment setting).
// Steps 3 and 4 apply to any other DSN; for the embedded form `DBQ` names
// the file and `PWD` is appended the same way. In a whole string whose
// DRIVER works on a file (SQLite, Access), a relative DBQ or Database file
// is made absolute against `programFolder` (the current directory is never
// the program folder).
// `defaultPwd` defaults to DeploySetting("DbDefaultPwd", kShippedDbDefaultPwd).
std::string ComposeConnectionString(const DbKeys& keys, const std::string& programFolder,
                                    const std::function<std::string()>& defaultPwd = {});

// The same from the `DB` section of the Config.ini in `programFolder`.
DbKeys ReadDbKeys(const std::string& programFolder);
std::string ConnectionStringOfFolder(const std::string& programFolder);

// The text with the value of every PWD= or PASSWORD= attribute replaced by
// "***", for log lines and messages.
std::string MaskPassword(std::string_view connectionString);

// The value of an attribute of a connection string ("Database", "DBQ"),
// compared without regard to case; empty when absent.
std::string ConnectionAttribute(std::string_view connectionString, std::string_view name);

}  // namespace corvane
