/*
 * Checks that holding a database path also covers its -wal, -shm and -journal companions, and that
 * holds are counted, so a path stays held until every hold has been released.
 */
#include "foundation/DatabaseFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

TEST(DatabaseFiles, HeldFilesAndTheirCompanions) {
  const fs::path home = fs::temp_directory_path() / ("held_" + std::to_string(getpid()));
  // held.db itself is never created, but bg must exist for the path through ".." to be a real one.
  fs::create_directories(home / "bg");
  const std::string db = (home / "held.db").string();
  HoldDatabaseFile(db);
  HoldDatabaseFile(db);
  const std::vector<std::pair<std::string, bool>> cases = {
      {db, true},
      {db + "-wal", true},
      {db + "-shm", true},
      {db + "-journal", true},
      {(home / "bg" / ".." / "held.db").string(), true},
      {db + "-other", false},
      {(home / "held.db2").string(), false},
      {(home / "bg" / "held.db").string(), false},
  };
  // Equal file names in other folders and mere name prefixes must not match.
  for (const auto& [path, held] : cases) EXPECT_EQ(IsHeldDatabaseFile(path), held) << path;
  ReleaseDatabaseFile(db);
  EXPECT_TRUE(IsHeldDatabaseFile(db)) << "held twice, released once";
  ReleaseDatabaseFile(db);
  EXPECT_FALSE(IsHeldDatabaseFile(db));
  fs::remove_all(home);
}

}  // namespace
