// The [DB] keys as Dataforge edits them: the embedded SQLite file, a
// central PostgreSQL server, or an ODBC data source of odbc.ini. The keys
// are composed so that every program's one connection rule reads them:
// PostgreSQL and a data source are a whole connection string in DSN with
// the password in PWD.
#pragma once

#include <string>

#include "records/ConnectionString.h"

namespace corvane::dataforge {

enum class DbKind { kEmbedded, kPostgres, kOdbcDsn, kOther };

struct DbForm {
  DbKind kind = DbKind::kEmbedded;
  std::string file = "Corvane.db";  // embedded: relative to the program folder
  std::string server = "127.0.0.1";
  int port = 5432;
  std::string database = "corvane";
  std::string user;
  std::string password;  // PostgreSQL and data source (PWD)
  std::string dsnName;   // the data source's name
  std::string other;     // a whole connection string we do not take apart
};

inline constexpr const char* kPostgresDriver = "PostgreSQL Unicode";

DbForm FormFromKeys(const DbKeys& keys);
// False with `error` (for the user) when a value would break the
// connection string: a ';', '{' or '}' in a name, blanks around the
// password (the rule trims them), a port outside 1..65535, empty fields.
bool KeysFromForm(const DbForm& form, DbKeys* keys, std::string* error);

// The connection string the keys give, password masked, for the window.
std::string ShownConnectionString(const DbKeys& keys, const std::string& programFolder);

// Writes DSN, DBQ and PWD of [DB] in one atomic update of Config.ini.
bool SaveDbKeys(const std::string& programFolder, const DbKeys& keys, std::string* error);

inline constexpr const char* kSavedNotice = "数据库设置已保存。正在运行的程序在下次启动时使用新的设置。";

}  // namespace corvane::dataforge
