// The SMS log on the embedded SQLite file and on PostgreSQL: bound texts,
// the new row's own ID, the status update, and a database that is gone.
#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "notify/DataProcess.h"
#include "notify/SmsLogStore.h"

namespace corvane::kestrel {
namespace {

using corvane::test::Backend;
using corvane::test::TestDatabase;
using test::FakeGannet;
using test::MsgXCapture;

// Runs its tests on a new database for the backend given as parameter. The PostgreSQL check comes
// first in SetUp, so a skipped run creates no database.
class SmsLog : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    db_ = std::make_unique<TestDatabase>(GetParam());
    ASSERT_TRUE(db_->ready());
  }
  MsgXCapture log_;
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(SmsLog, EachStoreReadsItsOwnRowId) {
  // Two stores on separate connections write in turn, so an ID taken from the other connection's
  // insert would show up in the lookups below.
  SmsLogStore a, b;
  ASSERT_TRUE(a.OpenStore(db_->connectionString()));
  ASSERT_TRUE(b.OpenStore(db_->connectionString()));
  // Opening an open store is no failure: it returns true and leaves a line in the log.
  EXPECT_TRUE(a.OpenStore(db_->connectionString()));
  EXPECT_TRUE(log_.Contains("数据库已经是打开状态"));
  // The apostrophe would end a quoted SQL literal; as a bound value it reaches the row unchanged.
  const long long first = a.RecordSms("13800000001", "it's 主机 down", 3);
  const long long second = b.RecordSms("13800000002", "b", 3);
  const long long third = a.RecordSms("13800000003", "c", 0);
  // RecordSms reports failure as 0, so the lookups make sense only for a positive ID.
  ASSERT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_GT(third, second);
  for (auto [id, phone] :
       {std::pair{first, "13800000001"}, {second, "13800000002"}, {third, "13800000003"}}) {
    EXPECT_EQ(db_->Query("SELECT Phone FROM SmsLog WHERE ID = " + std::to_string(id)),
              std::vector<std::string>{phone});
  }
  EXPECT_EQ(db_->Query("SELECT Content, Result FROM SmsLog WHERE ID = " + std::to_string(first)),
            std::vector<std::string>{"it's 主机 down|3"});
  EXPECT_TRUE(a.UpdateSmsStatus(first, 1));
  // The statement runs but matches no row, and that still counts as success.
  EXPECT_TRUE(a.UpdateSmsStatus(-1, 0));  // an SMS sent without a row changes none
  EXPECT_EQ(db_->Query("SELECT Result FROM SmsLog ORDER BY ID"), (std::vector<std::string>{"1", "3", "0"}));
}

// Another station's row that lands between our insert and our read of the
// ID (here: written by a trigger in the same statement) must not be taken
// for ours.
TEST_P(SmsLog, ANewerRowOfAnotherWriterIsNotOurs) {
  // The trigger adds a second row 100 IDs higher within the same insert. If ours is 1, the other
  // is 101, so reading the highest ID would return the wrong row. The test on Phone stops the
  // trigger from answering its own insert.
  SmsLogStore store;
  ASSERT_TRUE(store.OpenStore(db_->connectionString()));
  std::string error;
  if (GetParam() == Backend::kSqlite) {
    ASSERT_TRUE(
        db_->Execute("CREATE TRIGGER other AFTER INSERT ON SmsLog WHEN NEW.Phone <> 'other' BEGIN "
                     "INSERT INTO SmsLog (ID, Phone) VALUES (NEW.ID + 100, 'other'); END",
                     &error))
        << error;
  } else {
    // PostgreSQL keeps a trigger's body in a function, which has to exist before the trigger that
    // names it.
    ASSERT_TRUE(
        db_->Execute("CREATE FUNCTION other() RETURNS trigger AS $$ BEGIN IF NEW.Phone <> 'other' THEN "
                     "INSERT INTO SmsLog (ID, Phone) VALUES (NEW.ID + 100, 'other'); END IF; RETURN NEW; "
                     "END $$ LANGUAGE plpgsql",
                     &error))
        << error;
    ASSERT_TRUE(db_->Execute(
        "CREATE TRIGGER other AFTER INSERT ON SmsLog FOR EACH ROW EXECUTE FUNCTION other()", &error))
        << error;
  }
  const long long id = store.RecordSms("13800000009", "mine", 3);
  EXPECT_EQ(db_->Query("SELECT Phone FROM SmsLog WHERE ID = " + std::to_string(id)),
            std::vector<std::string>{"13800000009"});
}

// Follows one ID around the circle: the insert creates it, SendSms passes it to the modem library,
// and the result callback brings it back to select the row to update.
TEST_P(SmsLog, SendResultMovesTheRowFromSendingToSent) {
  test::TempFolder folder;
  FakeGannet gannet;
  NotifySettings s = test::TestSettings(folder.path(), gannet.path());
  s.isRecordSmsToDB = 1;
  s.dsn = db_->connectionString();
  CDataProcess p(s);
  ASSERT_TRUE(p.Start());
  ASSERT_TRUE(p.OnSend("<addr>13800000000</addr><msg>告警</msg>", 1));
  const std::vector<std::string> rows = db_->Query("SELECT ID, Phone, Content, Result FROM SmsLog");
  ASSERT_EQ(rows.size(), 1u);
  // Query joins the columns with a vertical bar, so the ID is the text before the first one.
  const std::string id = rows[0].substr(0, rows[0].find('|'));
  EXPECT_EQ(rows[0], id + "|13800000000|告警|3");
  // The escaped bytes are the message in GBK, the form the modem library receives, while the
  // database row gives it back in UTF-8.
  EXPECT_NE(gannet.Calls().find("SendSms 13800000000 \xb8\xe6\xbe\xaf " + id), std::string::npos);
  gannet.FireResult(std::stoi(id), 1);
  // The row is read right after the callback returns, with no wait, so the update has to happen
  // within the callback.
  EXPECT_EQ(db_->Query("SELECT Result FROM SmsLog"), std::vector<std::string>{"1"});
  p.Stop();
}

// Each TEST_P above is run once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, SmsLog, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         corvane::test::BackendName);

TEST(SmsLogGone, FailuresAreLoggedWithThePasswordMasked) {
  MsgXCapture log;
  SmsLogStore store;
  // The driver name is unknown to ODBC, so opening fails and the connection text is logged, with
  // the password left out.
  EXPECT_FALSE(store.OpenStore("DRIVER={NoSuchDriver};Server=127.0.0.1;PWD=hunter2"));
  EXPECT_TRUE(log.Contains("ODBC Connection Faile!"));
  EXPECT_FALSE(log.Contains("hunter2"));
  // Without an open database the insert gives 0 and the update false; neither throws.
  EXPECT_EQ(store.RecordSms("13800000000", "m", 3), 0);
  EXPECT_FALSE(store.UpdateSmsStatus(1, 1));
  EXPECT_TRUE(log.Contains("数据库未打开"));
}

TEST(SmsLogGone, ATableThatVanishedGivesZero) {
  MsgXCapture log;
  TestDatabase db(Backend::kSqlite);
  SmsLogStore store;
  ASSERT_TRUE(store.OpenStore(db.connectionString()));
  // The table is dropped after the store has opened, so the failure arises in the insert and not
  // in the connection.
  ASSERT_TRUE(db.Execute("DROP TABLE SmsLog"));
  EXPECT_EQ(store.RecordSms("13800000000", "m", 3), 0);
  EXPECT_TRUE(log.Contains("RecordSms Faile!"));
  // The logged statement shows placeholders, so the phone number and text are not part of it.
  EXPECT_TRUE(log.Contains("INSERT INTO SmsLog (Phone, Content, Result, SendTime) VALUES (?, ?, ?, ?)"));
}

}  // namespace
}  // namespace corvane::kestrel
