// The user accounts in the `admin` table: UserName, Pwd (a password hash),
// userType (the withheld-rights mask), listed by ascending id.
//
// Every operation opens its own connection with the store's connection
// string, does its work with bound parameters and closes it, so a UserStore
// may be used from any thread; two calls never share a connection. The
// failure of the latest failed call is kept (under a lock of its own) for
// callers that show it, such as mbtool.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/OdbcConnection.h"

namespace corvane {

// UpdateUser's marker: set the password instead of the rights.
inline constexpr int kPasswordMarker = 0xFFFFF;

struct UserEntry {
  std::string name;
  int rights = 0;
};

// The account operations the login and management rules call. Names and
// passwords are taken by the rule of AccountRule.h: trimmed, and a new
// account's name must pass AccountNameProblem.
class AccountStore {
 public:
  virtual ~AccountStore() = default;
  // The rights mask of the account whose name and password match exactly;
  // -1 when none does or the database cannot be read.
  virtual int CheckLogin(std::string_view name, std::string_view password) = 0;
  virtual bool ChangePassword(std::string_view name, std::string_view newPassword) = 0;
  // False also when the database cannot be read.
  virtual bool IsNameFree(std::string_view name) = 0;
  virtual bool AddUser(std::string_view name, std::string_view password, int rights) = 0;
  // Empty when the database cannot be read.
  virtual std::vector<UserEntry> ListUsers() = 0;
  // With kPasswordMarker sets the password, otherwise the rights mask.
  virtual bool UpdateUser(std::string_view name, std::string_view password, int rights) = 0;
  virtual bool DeleteUser(std::string_view name) = 0;
  // Whether the table holds any account; nullopt when it cannot be read.
  virtual std::optional<bool> HasAnyAccount() = 0;
  // The first account: "admin" with all rights, inserted only while the
  // table is empty (tested by the insert itself, so two first starts
  // cannot both make one). False when an account exists or on failure.
  virtual bool AddFirstAdmin(std::string_view password) = 0;
};

class UserStore : public AccountStore {
 public:
  explicit UserStore(std::string connectionString);

  int CheckLogin(std::string_view name, std::string_view password) override;
  bool ChangePassword(std::string_view name, std::string_view newPassword) override;
  bool IsNameFree(std::string_view name) override;
  bool AddUser(std::string_view name, std::string_view password, int rights) override;
  std::vector<UserEntry> ListUsers() override;
  bool UpdateUser(std::string_view name, std::string_view password, int rights) override;
  bool DeleteUser(std::string_view name) override;
  std::optional<bool> HasAnyAccount() override;
  bool AddFirstAdmin(std::string_view password) override;

  // Whether an account has that name; nullopt when it cannot be read.
  std::optional<bool> NameExists(std::string_view name);
  // Why the latest failed call failed: the driver's text with its SQLSTATE.
  OdbcError lastError() const;

 private:
  bool SetPassword(std::string_view name, std::string_view password);
  bool Open(OdbcConnection& connection);
  bool Failed(const OdbcConnection& connection);  // keeps its error; false
  bool Failed(OdbcError error);
  template <typename BindFn>
  bool WriteStatement(const char* sql, BindFn bind);

  const std::string connectionString_;
  mutable std::mutex errorMutex_;
  OdbcError lastError_;
};

// Shown at the first start when the `admin` table is empty.
inline constexpr const char* kFirstAccountHint =
    "还没有用户帐号。请在终端用 \"mbtool db adduser admin\" 创建管理员帐号 (密码从标准输入读取)，然后登录。";

}  // namespace corvane
