// A SQLite database the suite creates, with its WAL and shared-memory files,
// is the owner's alone whatever the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../foundation/OtherUser.h"
#include "TestDb.h"
#include "records/OdbcConnection.h"

namespace corvane::test {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};  // stat only: the driver alone opens the database's files
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

TEST(DatabaseModes, NewDatabaseAndItsCompanionsAreTheOwnersAlone) {
  mode_t saved = umask(022);
  TestDatabase db(Backend::kSqlite);
  std::filesystem::permissions(db.folder(), std::filesystem::perms(0755));
  const std::string file = db.folder() + "test.db";
  OdbcConnection connection;
  ASSERT_TRUE(connection.Connect(db.connectionString())) << connection.lastError().text;
  ASSERT_TRUE(connection.Execute("CREATE TABLE t (secret TEXT)"));
  ASSERT_TRUE(connection.Execute("INSERT INTO t VALUES ('pw')"));
  umask(saved);
  EXPECT_EQ(umask(saved), saved) << "the connect left the process umask changed";
  for (const std::string& path : {file, file + "-wal", file + "-shm"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ModeOf(path), 0600u);
    if (!corvane::test::OtherUserSkipReason()) {
      EXPECT_NE(corvane::test::ReadAsNobody(path), 0);
    }
  }
}

}  // namespace
}  // namespace corvane::test
