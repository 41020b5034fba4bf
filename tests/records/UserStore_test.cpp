// UserStore against the SQLite3 ODBC driver and PostgreSQL.
#include "records/UserStore.h"

#include <gtest/gtest.h>

#include "records/DbTables.h"
#include "records/PasswordHash.h"
#include "foundation/Rights.h"
#include "TestDb.h"

namespace corvane::test {
namespace {

// Runs each test once per backend, on a database of its own with the tables created. The same
// expectations for both keep UserStore from relying on what one driver or one SQL dialect does.
class UserStoreTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // The skip macro returns from SetUp, and gtest then does not run the test body, so store_ is
    // not touched while it is still null.
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    db_ = std::make_unique<TestDatabase>(GetParam());
    ASSERT_TRUE(db_->ready());
    OdbcConnection connection;
    ASSERT_TRUE(connection.Connect(db_->connectionString())) << connection.lastError().text;
    std::string error;
    ASSERT_TRUE(CreateTables(connection, &error)) << error;
    store_ = std::make_unique<UserStore>(db_->connectionString());
  }
  // Declared before the store and the database, so it is destroyed after them and captures what
  // they log until the end.
  LogCapture log_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<UserStore> store_;
};

TEST_P(UserStoreTest, AccountsLifeCycle) {
  // The result is an optional: false means that the table was read and is empty, while a failed
  // read gives nullopt.
  EXPECT_EQ(store_->HasAnyAccount(), false);
  ASSERT_TRUE(store_->AddUser("admin", "top secret", 0));
  ASSERT_TRUE(store_->AddUser("op", "pw", kNoRights));
  EXPECT_EQ(store_->HasAnyAccount(), true);

  EXPECT_EQ(store_->CheckLogin("admin", "top secret"), 0);
  // CheckLogin returns the rights of the account, so 0 is a full success for the administrator and
  // -1 is the refusal. A caller must not test the result as a boolean.
  EXPECT_EQ(store_->CheckLogin("op", "pw"), 63);
  EXPECT_EQ(store_->CheckLogin("op", "PW"), -1);
  EXPECT_EQ(store_->CheckLogin(" op", "pw "), 63);  // blanks at the ends are not part of either
  EXPECT_EQ(store_->CheckLogin("nobody", "pw"), -1);

  // The stored value is a salted hash, never the password.
  auto stored = db_->Query("SELECT Pwd FROM admin WHERE UserName = 'op'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(IsPasswordHash(stored[0])) << stored[0];
  // (Not "does not contain pw": a random salt and hash may contain any two letters.)
  EXPECT_NE(stored[0], "pw");

  EXPECT_FALSE(store_->IsNameFree("op"));
  EXPECT_TRUE(store_->IsNameFree("op2"));

  // With an ordinary rights value the password argument is not used: "pw" still logs in
  // afterwards, and the rights are 1 + 32 = 33.
  ASSERT_TRUE(store_->UpdateUser("op", "ignored", kDenyMoveNode | kDenyViewInfo));
  EXPECT_EQ(store_->CheckLogin("op", "pw"), 33);
  // The marker turns the same call into a password reset. It is not stored as rights, which stay
  // at 33.
  ASSERT_TRUE(store_->UpdateUser("op", "reset-pw", kPasswordMarker));
  EXPECT_EQ(store_->CheckLogin("op", "pw"), -1);
  EXPECT_EQ(store_->CheckLogin("op", "reset-pw"), 33);
  ASSERT_TRUE(store_->ChangePassword("op", "new one"));
  EXPECT_EQ(store_->CheckLogin("op", "new one"), 33);

  auto users = store_->ListUsers();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "admin");
  EXPECT_EQ(users[0].rights, 0);
  EXPECT_EQ(users[1].name, "op");
  EXPECT_EQ(users[1].rights, 33);

  ASSERT_TRUE(store_->DeleteUser("op"));
  EXPECT_EQ(store_->CheckLogin("op", "new one"), -1);
  EXPECT_EQ(store_->ListUsers().size(), 1u);
}

// The first administrator comes only into an empty table, whoever asks.
TEST_P(UserStoreTest, FirstAdminOnlyIntoAnEmptyTable) {
  // The password is trimmed before the check, so two blanks count as empty and no account is
  // created.
  EXPECT_FALSE(store_->AddFirstAdmin("  ")) << "no empty password";
  EXPECT_EQ(store_->HasAnyAccount(), false);
  ASSERT_TRUE(store_->AddFirstAdmin(" first ")) << store_->lastError().text;
  EXPECT_EQ(store_->CheckLogin("admin", "first"), 0);
  EXPECT_FALSE(store_->AddFirstAdmin("second"));
  EXPECT_EQ(store_->CheckLogin("admin", "second"), -1);
  // The name "admin" is free again here, but the table is not empty. The last attempt fails for
  // that reason, so deleting the administrator does not reopen the first setup while other
  // accounts exist.
  ASSERT_TRUE(store_->DeleteUser("admin"));
  ASSERT_TRUE(store_->AddUser("op", "pw", kNoRights));
  EXPECT_FALSE(store_->AddFirstAdmin("third")) << "another account exists";
  EXPECT_EQ(store_->ListUsers().size(), 1u);
}

// Quotes, SQL words and non-ASCII text must reach the database as plain values. If a name or
// password became part of the statement text, these accounts would break it or change its meaning.
TEST_P(UserStoreTest, AwkwardNamesAndPasswordsAreExact) {
  const std::vector<std::pair<std::string, std::string>> accounts = {
      {"o'neil", "it's \"quoted\""},
      {"x'; DROP TABLE admin; --", "' OR '1'='1"},
      {"SELECT", "WHERE"},
      {"值班员", "密码；分号"},
  };
  for (const auto& [name, pwd] : accounts) ASSERT_TRUE(store_->AddUser(name, pwd, 5)) << name;
  for (const auto& [name, pwd] : accounts) {
    EXPECT_EQ(store_->CheckLogin(name, pwd), 5) << name;
    EXPECT_EQ(store_->CheckLogin(name, "' OR '1'='1' --"), -1) << name;
  }
  std::vector<std::string> names;
  for (const auto& user : store_->ListUsers()) names.push_back(user.name);
  // The list comes back in the order the accounts were added.
  EXPECT_EQ(names, (std::vector<std::string>{accounts[0].first, accounts[1].first, accounts[2].first,
                                             accounts[3].first}));
}

// Names compare exactly on both backends. Otherwise "Admin" could not be registered beside
// "admin", or could log in with the other account's password and rights.
TEST_P(UserStoreTest, NameDifferingInCaseIsAnotherAccount) {
  ASSERT_TRUE(store_->AddUser("admin", "a", 0));
  EXPECT_TRUE(store_->IsNameFree("Admin"));
  ASSERT_TRUE(store_->AddUser("Admin", "b", 63));
  EXPECT_EQ(store_->CheckLogin("Admin", "a"), -1);
  EXPECT_EQ(store_->CheckLogin("Admin", "b"), 63);
  EXPECT_EQ(store_->CheckLogin("ADMIN", "a"), -1);
}

TEST_P(UserStoreTest, LegacyPlainTextIsAcceptedOnceAndRehashed) {
  // The doubled quote is SQL escaping; the stored value is plain'pw.
  ASSERT_TRUE(db_->Execute("INSERT INTO admin (UserName, Pwd, userType) VALUES ('old', 'plain''pw', 12)"));
  EXPECT_EQ(store_->CheckLogin("old", "wrong"), -1);
  // A failed login must leave the stored value alone. Hashing the wrong input here would lock the
  // user out.
  EXPECT_EQ(db_->Query("SELECT Pwd FROM admin"), std::vector<std::string>{"plain'pw"});
  // The first correct login returns the rights and replaces the plain text with a hash in the same
  // call.
  EXPECT_EQ(store_->CheckLogin("old", "plain'pw"), 12);
  auto stored = db_->Query("SELECT Pwd FROM admin");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(IsPasswordHash(stored[0])) << stored[0];
  EXPECT_EQ(store_->CheckLogin("old", "plain'pw"), 12);  // now through the hash
  // A plain value that happens to equal the hash text does not log in.
  EXPECT_EQ(store_->CheckLogin("old", stored[0]), -1);
}

// BackendName gives the instances readable names, ending in Sqlite or Postgres instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Backends, UserStoreTest, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendName);

TEST(UserStoreDown, FailureValuesWhenTheDatabaseIsUnreachable) {
  LogCapture log;
  // A closed loopback port: the PostgreSQL driver is refused at once.
  UserStore store("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=hidden-pw");
  // An unreachable database gives the same -1 as a wrong password, and an unknown name counts as
  // not free. HasAnyAccount alone tells the failure apart, with nullopt, so it is not mistaken for
  // an empty table that invites a first administrator.
  EXPECT_EQ(store.CheckLogin("admin", "a"), -1);
  EXPECT_FALSE(store.IsNameFree("someone"));
  EXPECT_FALSE(store.AddUser("someone", "a", 0));
  EXPECT_FALSE(store.ChangePassword("admin", "b"));
  EXPECT_FALSE(store.UpdateUser("admin", "b", kPasswordMarker));
  EXPECT_FALSE(store.UpdateUser("admin", "b", 3));
  EXPECT_FALSE(store.DeleteUser("admin"));
  EXPECT_TRUE(store.ListUsers().empty());
  EXPECT_EQ(store.HasAnyAccount(), std::nullopt);
  EXPECT_FALSE(store.AddFirstAdmin("a"));
  EXPECT_TRUE(log.Contains("ODBC Connection Faile!")) << log.Text();
  // The connection string contains a password, which must not appear in the log along with the
  // connection error.
  EXPECT_FALSE(log.Contains("hidden-pw")) << log.Text();
}

TEST(UserStoreDown, WritesIntoAMissingTableLogTheError) {
  LogCapture log;
  TestDatabase db(Backend::kSqlite);  // no tables
  // The connection itself succeeds here, so the failure comes from the statement and is logged as
  // a write error, not as a connection error.
  UserStore store(db.connectionString());
  EXPECT_FALSE(store.AddUser("a", "b", 0));
  EXPECT_EQ(store.CheckLogin("a", "b"), -1);
  EXPECT_TRUE(log.Contains("Write DB Faile! [")) << log.Text();
}

}  // namespace
}  // namespace corvane::test
