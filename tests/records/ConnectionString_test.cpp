/*
 * Checks how a DSN, DBQ and PWD triple becomes a driver connection string, how passwords in such a
 * string are masked, and how result rows turn into text. The composing cases pass a fixed program
 * folder and a fixed password source, so the expected strings are the same on every machine.
 * ReadDbKeys takes its triple from a test data folder, and the result goes through the same
 * composing function. The last test pins the process time zone before it formats a time.
 */
#include "records/ConnectionString.h"

#include <gtest/gtest.h>

#include "records/ResultRows.h"

namespace corvane {
namespace {

// Its text appears in an expected string only where the PWD key is the word "default" in some
// letter case; a blank PWD adds no attribute, and " pw " is used trimmed.
std::string DeployPwd() { return "from-deploy"; }

TEST(ConnectionString, ComposedByTheSharedRule) {
  const std::string embedded = "DRIVER=SQLite3;Database=/opt/cv/";
  const std::string walTail = ";JournalMode=WAL;SyncPragma=NORMAL;Timeout=10000";
  struct Case {
    DbKeys keys;
    std::string expected;
  } cases[] = {
      {{"Default", "", ""}, embedded + "Corvane.db" + walTail},
      {{"", "", ""}, embedded + "Corvane.db" + walTail},
      {{"dEFAULT  ", "", ""}, embedded + "Corvane.db" + walTail},
      {{"Default", " results.db ", ""}, embedded + "results.db" + walTail},
      {{"Default", "/var/lib/cv/r.db", ""}, "DRIVER=SQLite3;Database=/var/lib/cv/r.db" + walTail},
      {{"Default", "", "   "}, embedded + "Corvane.db" + walTail},
      {{"Default", "", "DeFaUlT"}, embedded + "Corvane.db" + walTail + ";PWD=from-deploy"},
      {{"DRIVER={PostgreSQL Unicode};Server=127.0.0.1", "", ""},
       "DRIVER={PostgreSQL Unicode};Server=127.0.0.1"},
      {{"DSN=central  ", " x.mdb ", " pw "}, "DSN=central;DBQ=x.mdb;PWD=pw"},
      {{"DSN=central", "", "default"}, "DSN=central;PWD=from-deploy"},
      // A file driver's relative file lives in the program folder, not in
      // the current directory; a server's database name is no file.
      {{"DRIVER=SQLite3;Database=rel.db;Timeout=5", "", ""},
       "DRIVER=SQLite3;Database=/opt/cv/rel.db;Timeout=5"},
      {{"DRIVER=SQLite3;Database=/srv/a.db", "", ""}, "DRIVER=SQLite3;Database=/srv/a.db"},
      {{"DRIVER={Microsoft Access Driver (*.mdb)}", "x.mdb", ""},
       "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=/opt/cv/x.mdb"},
      {{"DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Database=corvane", "", ""},
       "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Database=corvane"},
  };
  for (const auto& c : cases) {
    // The rows have no names, so the three keys are printed to tell which one failed. A mismatch
    // does not stop the rows after it.
    EXPECT_EQ(ComposeConnectionString(c.keys, "/opt/cv/", DeployPwd), c.expected)
        << "DSN='" << c.keys.DSN << "' DBQ='" << c.keys.DBQ << "' PWD='" << c.keys.PWD << "'";
  }
}

// Blanks and tabs at the end are ignored, but one in front is not: "default \t" counts as embedded
// and " default" does not.
TEST(ConnectionString, EmbeddedDsnIsDefaultInAnyCase) {
  EXPECT_TRUE(IsEmbeddedDsn("DEFAULT"));
  EXPECT_TRUE(IsEmbeddedDsn("default \t"));
  EXPECT_TRUE(IsEmbeddedDsn(""));
  EXPECT_FALSE(IsEmbeddedDsn(" default"));
  EXPECT_FALSE(IsEmbeddedDsn("Defaults"));
}

TEST(ConnectionString, ReadFromTheDbSection) {
  DbKeys keys = ReadDbKeys(CORVANE_TEST_DATA "/records");
  EXPECT_EQ(keys.DSN, "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=15432;Database=corvane");
  // "/x/" leaves no trace in the result, because Database names a server's database here and not a
  // file.
  EXPECT_EQ(ComposeConnectionString(keys, "/x/", DeployPwd),
            "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=15432;Database=corvane;PWD=from-deploy");
}

TEST(ConnectionString, PasswordsAreMasked) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"DSN=a;PWD=secret;UID=b", "DSN=a;PWD=***;UID=b"},
      {"DSN=a;pwd=secret", "DSN=a;pwd=***"},
      {"Server=x;Password = {se;cret};Port=1", "Server=x;Password = ***;Port=1"},
      {"DSN=a;PWD=;x=1", "DSN=a;PWD=***;x=1"},
      {"ODBC;DRIVER=x;PWD=a=b;PWD=c", "ODBC;DRIVER=x;PWD=***;PWD=***"},
      {"DSN=a;UID=pwd", "DSN=a;UID=pwd"},
      // An unterminated brace of another attribute swallows the password.
      {"Server={x;PWD=secret;Port=1", "Server={x;PWD=***;Port=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
  // Attribute names match in any letter case: asking for "Database" finds "database".
  EXPECT_EQ(ConnectionAttribute("DRIVER=SQLite3;database=/a/b.db", "Database"), "/a/b.db");
}

TEST(ResultRows, Texts) {
  // The expected text holds for UTC only, and tzset makes the C library take up the changed TZ.
  // 1797552000 is midnight of 2026-12-18, and 3661 seconds more are 1 hour, 1 minute and 1 second.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(RecordTimeText(1797552000 + 3661), "2026-12-18 01:01:01");
  EXPECT_EQ(SnmpOidText({"1.3.6.1", "cpu", "7"}), "1.3.6.1(cpu)");
  SnmpRow row;
  EXPECT_FALSE(HasRecordableOid(row));
  row.monitors[2].oid = "1.";
  EXPECT_FALSE(HasRecordableOid(row));
  // Three characters are enough where the two of "1." were not, and one usable monitor suffices:
  // monitors[2] still holds the short text.
  row.monitors[1].oid = "1.3";
  EXPECT_TRUE(HasRecordableOid(row));
  // Characters, not bytes: one Chinese character is three bytes of UTF-8.
  SnmpRow named;
  named.monitors[0].oid = "系";
  EXPECT_FALSE(HasRecordableOid(named));
  named.monitors[0].oid = "系统表";
  EXPECT_TRUE(HasRecordableOid(named));
}

}  // namespace
}  // namespace corvane
