// An in-memory AccountStore for the dialog rules: accounts by exact name,
// and a switch that makes every call fail as a database that is down does.
#pragma once

#include <map>

#include "records/UserStore.h"

namespace corvane::test {

// Rule code can run against this without a database. Tests fill and read the public fields
// directly, and the overrides work on the same list.
class FakeAccountStore : public AccountStore {
 public:
  struct Account {
    std::string password;
    int rights;
  };
  // A vector keeps the order of insertion. Names are not checked for duplicates here: AddUser
  // appends in any case, and Find returns the first match.
  std::vector<std::pair<std::string, Account>> accounts;  // in id order
  bool down = false;
  // Calls that log do so before they look at down, so a failed call shows up too. IsNameFree,
  // ListUsers and HasAnyAccount leave no entry.
  std::vector<std::string> calls;

  // The pointer leads into accounts, so adding or erasing an account can invalidate it.
  Account* Find(std::string_view name) {
    for (auto& [n, a] : accounts)
      if (n == name) return &a;
    return nullptr;
  }
  // A wrong password, an unknown name and a store that is down all give -1.
  int CheckLogin(std::string_view name, std::string_view password) override {
    calls.push_back("CheckLogin " + std::string(name));
    Account* a = down ? nullptr : Find(name);
    return a && a->password == password ? a->rights : -1;
  }
  // An unknown name changes nothing and still returns true; only down gives false.
  bool ChangePassword(std::string_view name, std::string_view pwd) override {
    calls.push_back("ChangePassword " + std::string(name));
    Account* a = down ? nullptr : Find(name);
    if (a) a->password = pwd;
    return !down;
  }
  // While down, a name is reported as not free, so a failed lookup cannot pass for permission to
  // create it.
  bool IsNameFree(std::string_view name) override { return !down && Find(name) == nullptr; }
  bool AddUser(std::string_view name, std::string_view pwd, int rights) override {
    calls.push_back("AddUser " + std::string(name) + " " + std::to_string(rights));
    if (down) return false;
    accounts.push_back({std::string(name), {std::string(pwd), rights}});
    return true;
  }
  std::vector<UserEntry> ListUsers() override {
    std::vector<UserEntry> list;
    if (!down)
      for (auto& [n, a] : accounts) list.push_back({n, a.rights});
    return list;
  }
  bool UpdateUser(std::string_view name, std::string_view pwd, int rights) override {
    calls.push_back("UpdateUser " + std::string(name) + " " + std::string(pwd) + " " +
                    std::to_string(rights));
    if (down) return false;
    // With kPasswordMarker as rights only the password changes; with another value only the rights
    // do. The trailing a->password just gives both branches of the conditional the same type.
    if (Account* a = Find(name))
      (rights == kPasswordMarker ? a->password = pwd : (a->rights = rights, a->password));
    return true;
  }
  bool DeleteUser(std::string_view name) override {
    calls.push_back("DeleteUser " + std::string(name));
    if (down) return false;
    std::erase_if(accounts, [&](auto& p) { return p.first == name; });
    return true;
  }
  // nullopt keeps "cannot tell" apart from "no accounts", which matters for offering the first
  // account.
  std::optional<bool> HasAnyAccount() override {
    if (down) return std::nullopt;
    return !accounts.empty();
  }
  bool AddFirstAdmin(std::string_view pwd) override {
    calls.push_back("AddFirstAdmin");
    // Works on an empty list only, so a second call is refused even with another password.
    if (down || !accounts.empty()) return false;
    accounts.push_back({"admin", {std::string(pwd), 0}});
    return true;
  }
};

}  // namespace corvane::test
