/*
 * Keeps the accounts in the admin table through short-lived ODBC connections. Most writes go
 * through WriteStatement, which opens, prepares, lets the caller bind and executes; the reads and
 * the first-admin insert do these steps themselves. Passwords are hashed before they are bound,
 * and CheckLogin replaces a matching plain-text one with its hash. Failures pass through Failed,
 * which stores the error under errorMutex_ for lastError; apart from the fixed connection string
 * this is the only state that calls share.
 */
#include "records/UserStore.h"

#include "foundation/Log.h"
#include "records/AccountRule.h"
#include "records/OdbcStatement.h"
#include "records/PasswordHash.h"
#include "records/ResultDb.h"

namespace corvane {
namespace {

}  // namespace

UserStore::UserStore(std::string connectionString) : connectionString_(std::move(connectionString)) {}

OdbcError UserStore::lastError() const {
  // Returned as a copy made under the lock, so another thread's failure cannot change the text
  // while the caller reads it.
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

bool UserStore::Failed(const OdbcConnection& connection) { return Failed(connection.lastError()); }

// Returns false in every case, so that a caller can record the error and fail in one return
// statement. The substitute text keeps a recorded failure from looking like no error.
bool UserStore::Failed(OdbcError error) {
  if (error.text.empty()) error.text = "the database gave no reason";
  std::lock_guard lock(errorMutex_);
  lastError_ = std::move(error);
  return false;
}

bool UserStore::Open(OdbcConnection& connection) {
  // Failed runs only when opening did not succeed; a successful open leaves the error of an
  // earlier call in place.
  return OpenDatabase(connection, connectionString_) || Failed(connection);
}

// The statement has to be prepared before bind is called, and bind must fill the markers in the
// order of the SQL text. A failed prepare and a failed execute end in the same log entry and the
// same recorded error.
template <typename BindFn>
bool UserStore::WriteStatement(const char* sql, BindFn bind) {
  OdbcConnection connection;
  if (!Open(connection)) return false;
  auto statement = connection.Prepare(sql);
  if (statement->ok()) {
    bind(*statement);
    if (statement->Execute()) return true;
  }
  MB_ERROR(true, "Write DB Faile! %s", connection.lastError().text.c_str());
  return Failed(connection);
}

// A result of 0 is a successful login with no right withheld, so failure needs the separate value
// -1.
int UserStore::CheckLogin(std::string_view typedName, std::string_view typedPassword) {
  const std::string name = AccountText(typedName), password = AccountText(typedPassword);
  OdbcConnection connection;
  if (!Open(connection)) return -1;
  auto select =
      connection.Prepare("SELECT id, UserName, Pwd, userType FROM admin WHERE UserName = ? ORDER BY id");
  if (select->ok()) select->BindText(1, name);
  if (!select->ok() || !select->Execute()) {
    MB_ERROR(true, "CheckLogin Faile! %s", connection.lastError().text.c_str());
    Failed(connection);
    return -1;
  }
  // Holds what is still needed once the cursor is closed: the row to rewrite, the result, and
  // whether the password was plain text.
  struct Match {
    long long id;
    int rights;
    bool legacy;
  };
  std::optional<Match> match;
  // Stops at the first row where both name and password match, which is the one with the lowest
  // id. A row with the right name but another password does not end the search.
  while (!match && select->Fetch()) {
    auto id = select->GetInt(1);
    auto storedName = select->GetText(2);
    auto stored = select->GetText(3);
    auto rights = select->GetInt(4);
    // The database may compare without regard to case; the name must match exactly.
    if (!id || !storedName || *storedName != name || !stored || !rights) continue;
    // The form of the stored value decides the comparison. A stored hash is only ever verified,
    // never compared as text, so typing the hash itself does not log in.
    if (IsPasswordHash(*stored)) {
      if (VerifyPasswordHash(*stored, password)) match = Match{*id, static_cast<int>(*rights), false};
    } else if (*stored == password) {
      match = Match{*id, static_cast<int>(*rights), true};
    }
  }
  // The cursor is closed before the UPDATE is prepared on the same connection, since some ODBC
  // drivers allow only one active statement for each connection.
  select->CloseCursor();
  if (!match) return -1;
  if (match->legacy) {
    // A plain-text password from an older table is accepted once and hashed.
    std::string hash = HashPassword(password);
    // Addressed by id, so only the row whose password was just checked is rewritten. If this fails
    // the login still succeeds, the plain text stays, and the next login tries again.
    auto update = connection.Prepare("UPDATE admin SET Pwd = ? WHERE id = ?");
    bool rehashed = false;
    if (!hash.empty() && update->ok()) {
      update->BindText(1, hash);
      update->BindInt(2, match->id);
      rehashed = update->Execute();
    }
    if (rehashed)
      MB_INFO(false, "The password of user %s is stored as a hash now", name.c_str());
    else
      MB_ERROR(false, "Write DB Faile! %s", connection.lastError().text.c_str());
  }
  return match->rights;
}

bool UserStore::SetPassword(std::string_view typedName, std::string_view password) {
  const std::string name = AccountText(typedName);
  std::string hash = HashPassword(AccountText(password));
  // An empty hash means that hashing failed; stopping here keeps an empty value out of the Pwd
  // column.
  if (hash.empty()) {
    MB_ERROR(true, "Write DB Faile! %s", "the password cannot be hashed (out of memory)");
    return Failed(OdbcError{"the password cannot be hashed (out of memory)", {}, 0, false});
  }
  return WriteStatement("UPDATE admin SET Pwd = ? WHERE UserName = ?",
                        [&](OdbcStatement& s) {
                          s.BindText(1, hash);
                          s.BindText(2, name);
                        });
}

bool UserStore::ChangePassword(std::string_view name, std::string_view newPassword) {
  return SetPassword(name, newPassword);
}

// Comparing the optional with false keeps three cases apart: nullopt is not equal to false, so a
// name counts as free only when the table was read and the count was 0.
bool UserStore::IsNameFree(std::string_view name) { return NameExists(name) == false; }

std::optional<bool> UserStore::NameExists(std::string_view typedName) {
  const std::string name = AccountText(typedName);
  OdbcConnection connection;
  if (!Open(connection)) return std::nullopt;
  auto select = connection.Prepare("SELECT COUNT(*) FROM admin WHERE UserName = ?");
  if (select->ok()) {
    select->BindText(1, name);
    if (select->Execute() && select->Fetch()) {
      auto count = select->GetInt(1);
      if (count) return *count > 0;
    }
  }
  // Reached when any step from prepare to reading the count gave nothing.
  MB_ERROR(false, "IsNameFree Faile! %s", connection.lastError().text.c_str());
  Failed(connection);
  return std::nullopt;
}

// The name, the password and the hash are checked before a connection is opened, so a refused
// account costs no database access. The reason is recorded for lastError as a driver error would
// be.
bool UserStore::AddUser(std::string_view typedName, std::string_view password, int rights) {
  const std::string name = AccountText(typedName);
  if (auto problem = AccountNameProblem(name)) {
    MB_ERROR(true, "Write DB Faile! %s", problem->c_str());
    return Failed(OdbcError{*problem, {}, 0, false});
  }
  if (AccountText(password).empty()) {
    MB_ERROR(true, "Write DB Faile! %s", "the password is empty");
    return Failed(OdbcError{"the password is empty", {}, 0, false});
  }
  std::string hash = HashPassword(AccountText(password));
  if (hash.empty()) {
    MB_ERROR(true, "Write DB Faile! %s", "the password cannot be hashed (out of memory)");
    return Failed(OdbcError{"the password cannot be hashed (out of memory)", {}, 0, false});
  }
  return WriteStatement("INSERT INTO admin (UserName, Pwd, userType) VALUES (?, ?, ?)",
                        [&](OdbcStatement& s) {
                          s.BindText(1, name);
                          s.BindText(2, hash);
                          s.BindInt(3, rights);
                        });
}

std::vector<UserEntry> UserStore::ListUsers() {
  std::vector<UserEntry> users;
  OdbcConnection connection;
  if (!Open(connection)) return users;
  auto select = connection.Prepare("SELECT UserName, userType FROM admin ORDER BY id");
  if (!select->ok() || !select->Execute()) {
    MB_ERROR(false, "ListUsers Faile! %s", connection.lastError().text.c_str());
    Failed(connection);
    return users;
  }
  while (select->Fetch()) {
    UserEntry entry;
    // A row without a readable name stays in the list with an empty one.
    entry.name = select->GetText(1).value_or("");
    entry.rights = static_cast<int>(select->GetInt(2).value_or(0));
    users.push_back(std::move(entry));
  }
  return users;
}

bool UserStore::UpdateUser(std::string_view typedName, std::string_view password, int rights) {
  // The marker 0xFFFFF lies far above the largest mask, 63, so no combination of rights can be
  // mistaken for it. Without the marker the password argument is ignored.
  if (rights == kPasswordMarker) return SetPassword(typedName, password);
  const std::string name = AccountText(typedName);
  return WriteStatement("UPDATE admin SET userType = ? WHERE UserName = ?",
                        [&](OdbcStatement& s) {
                          s.BindInt(1, rights);
                          s.BindText(2, name);
                        });
}

bool UserStore::DeleteUser(std::string_view typedName) {
  const std::string name = AccountText(typedName);
  return WriteStatement("DELETE FROM admin WHERE UserName = ?",
                        [&](OdbcStatement& s) { s.BindText(1, name); });
}

bool UserStore::AddFirstAdmin(std::string_view password) {
  std::string hash = HashPassword(AccountText(password));
  if (AccountText(password).empty() || hash.empty()) {
    MB_ERROR(true, "Write DB Faile! %s", "the first password is empty or cannot be hashed");
    return Failed(OdbcError{"the first password is empty or cannot be hashed", {}, 0, false});
  }
  OdbcConnection connection;
  if (!Open(connection)) return false;
  // Test and insert are one statement, leaving no gap between a separate count and the insert. The
  // cast gives the parameter a type, which a bare marker in a select list lacks. The 0 withholds
  // no right.
  auto insert = connection.Prepare(
      "INSERT INTO admin (UserName, Pwd, userType) "
      "SELECT 'admin', CAST(? AS VARCHAR(255)), 0 WHERE NOT EXISTS (SELECT 1 FROM admin)");
  if (insert->ok()) {
    insert->BindText(1, hash);
    if (insert->Execute()) {
      // A filled table is not an SQL error: the statement succeeds and inserts 0 rows, so only the
      // row count tells the two outcomes apart.
      if (insert->RowCount() == 1) return true;
      MB_WARNING(true, "%s", "管理员帐号未创建: 数据库中已有用户帐号");
      return Failed(OdbcError{"the account table is not empty", {}, 0, false});
    }
  }
  MB_ERROR(true, "Write DB Faile! %s", connection.lastError().text.c_str());
  return Failed(connection);
}

// Callers must tell nullopt from false, because an unreadable table is not an empty one.
std::optional<bool> UserStore::HasAnyAccount() {
  OdbcConnection connection;
  if (!Open(connection)) return std::nullopt;
  auto select = connection.Prepare("SELECT COUNT(*) FROM admin");
  if (select->ok() && select->Execute() && select->Fetch()) {
    if (auto count = select->GetInt(1)) return *count > 0;
  }
  Failed(connection);
  return std::nullopt;
}

}  // namespace corvane
