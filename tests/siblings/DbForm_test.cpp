/*
 * Checks the conversion between the database keys of the settings file and the fields of an edit
 * form. FormFromKeys sorts keys into a kind of database and fills the fields, and KeysFromForm
 * turns them back or refuses them with an error. The remaining tests cover the connection string
 * shown to the user and the path through Config.ini, where SaveDbKeys writes what ReadDbKeys
 * reads. The addresses are examples and no connection is opened.
 */
#include "siblings/dataforge/DbForm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../records/TestDb.h"
#include "foundation/ProfileFile.h"

namespace corvane::dataforge {
namespace {

TEST(DbFormTest, KeysRoundTripThroughTheForm) {
  struct Case {
    const char* what;
    DbKeys keys;
    DbKind kind;
  };
  // "default " shows that letter case and a trailing blank do not matter for the embedded kind. A
  // string with options the form cannot hold goes to kOther, because splitting it into fields
  // would lose them.
  const std::vector<Case> cases = {
      {"embedded default", {"Default", "", ""}, DbKind::kEmbedded},
      {"embedded other file", {"default ", "data/Station.db", ""}, DbKind::kEmbedded},
      {"central PostgreSQL",
       {"DRIVER={PostgreSQL Unicode};Server=192.0.2.10;Port=5433;Database=corvane;UID=station", "", "s3cret"},
       DbKind::kPostgres},
      {"a data source", {"DSN=CentralPg", "", "pw"}, DbKind::kOdbcDsn},
      {"anything else is kept whole", {"DRIVER=FreeTDS;Server=192.0.2.20;Database=x", "", ""}, DbKind::kOther},
      {"PostgreSQL with options the form has no box for",
       {"DRIVER={PostgreSQL Unicode};Server=192.0.2.10;Port=5432;Database=c;UID=u;pqopt={keepalives_idle=30;x=1}", "",
        "pw"},
       DbKind::kOther},
  };
  for (const Case& c : cases) {
    DbForm form = FormFromKeys(c.keys);
    EXPECT_EQ(form.kind, c.kind) << c.what;
    DbKeys back;
    std::string error;
    ASSERT_TRUE(KeysFromForm(form, &back, &error)) << c.what << ": " << error;
    const std::string folder = "/srv/corvane/";
    // Compares the composed strings and not the keys: the keys may come back spelled differently,
    // as long as they lead to the same connection.
    EXPECT_EQ(ComposeConnectionString(back, folder), ComposeConnectionString(c.keys, folder))
        << c.what;
  }
  // Index 2 is the "central PostgreSQL" case, so a case inserted before it would move it.
  DbForm pg = FormFromKeys(cases[2].keys);
  EXPECT_EQ(pg.server, "192.0.2.10");
  EXPECT_EQ(pg.port, 5433);
  EXPECT_EQ(pg.database, "corvane");
  EXPECT_EQ(pg.user, "station");
  EXPECT_EQ(pg.password, "s3cret");
}

TEST(DbFormTest, ValuesThatWouldBreakTheConnectionStringAreRefused) {
  DbForm good;
  good.kind = DbKind::kPostgres;
  good.user = "station";
  good.password = "pw";
  struct Case {
    const char* what;
    void (*change)(DbForm&);
  };
  const std::vector<Case> cases = {
      {"a second attribute in the server", [](DbForm& f) { f.server = "192.0.2.1;Database=other"; }},
      {"braces in the database", [](DbForm& f) { f.database = "{x}"; }},
      {"an empty user", [](DbForm& f) { f.user = ""; }},
      {"a ';' in the password", [](DbForm& f) { f.password = "a;UID=postgres"; }},
      {"blanks the rule would trim", [](DbForm& f) { f.password = " pw "; }},
      {"port 0", [](DbForm& f) { f.port = 0; }},
      {"port 70000", [](DbForm& f) { f.port = 70000; }},
      {"an empty file", [](DbForm& f) { f.kind = DbKind::kEmbedded; f.file = ""; }},
      {"a line break in a whole string", [](DbForm& f) { f.kind = DbKind::kOther; f.other = "DSN=a\nDSN=b"; }},
  };
  DbKeys keys;
  std::string error;
  // The unchanged form has to pass first. Otherwise the refusals below could come from a fault in
  // the base and not from the field each case spoils.
  ASSERT_TRUE(KeysFromForm(good, &keys, &error)) << error;
  for (const Case& c : cases) {
    DbForm form = good;
    c.change(form);
    error.clear();
    // A refusal must leave the caller's keys alone; the marker in DSN would show a partial write.
    DbKeys untouched{"unchanged", "", ""};
    EXPECT_FALSE(KeysFromForm(form, &untouched, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(untouched.DSN, "unchanged") << c.what;
  }
}

TEST(DbFormTest, ShownStringMasksThePassword) {
  DbKeys keys{"DRIVER={PostgreSQL Unicode};Server=192.0.2.10;Port=5432;Database=c;UID=u", "", "s3cret"};
  const std::string shown = ShownConnectionString(keys, "/srv/corvane/");
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_NE(shown.find("PWD=***"), std::string::npos) << shown;
}

TEST(DbFormTest, SavingWritesOnlyTheDbKeysAndKeepsTheRest) {
  corvane::test::TempFolder folder;
  const std::string path = folder.path() + "Config.ini";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // SaveDbKeys opens it. DBQ starts as "old.db" to prove that an empty key replaces an old value.
  std::ofstream(path) << "[Meshboard]\r\nKestrel=Kestrel.dll\r\n[DB]\r\nDSN=Default\r\nDBQ=old.db\r\n"
                         "IsSnmp=1\r\n[Login]\r\nUsers=|admin:*,\r\n";
  DbKeys keys{"DRIVER={PostgreSQL Unicode};Server=192.0.2.10;Port=5432;Database=c;UID=u", "", "pw"};
  std::string error;
  ASSERT_TRUE(SaveDbKeys(folder.path(), keys, &error)) << error;
  DbKeys read = ReadDbKeys(folder.path());
  EXPECT_EQ(read.DSN, keys.DSN);
  EXPECT_EQ(read.DBQ, "");
  EXPECT_EQ(read.PWD, "pw");
  ProfileFile profile = ProfileFile::Load(path);
  EXPECT_EQ(profile.GetString("Meshboard", "Kestrel", ""), "Kestrel.dll");
  EXPECT_EQ(profile.GetInt("DB", "IsSnmp", 0), 1);
  EXPECT_EQ(profile.GetString("Login", "Users", ""), "|admin:*,");
  EXPECT_EQ(FormFromKeys(read).kind, DbKind::kPostgres);
}

}  // namespace
}  // namespace corvane::dataforge
