/*
 * Tests how stored messages are filtered, counted and listed, and which of them may be resent. The
 * query tests run on both backends over the same five rows and name the expected ones by their
 * insertion order. The remaining tests need no database: they check malformed filters, the status
 * texts and the decision to resend. For the resend a lambda takes the place of the real sender and
 * records what it is given.
 */
#include "siblings/quillet/SmsLogQuery.h"

#include <gtest/gtest.h>

#include "SiblingsTestSupport.h"
#include "siblings/quillet/SmsResend.h"

namespace corvane::quillet {
namespace {

using siblings::test::Backend;
using siblings::test::Fixture;

// Without arguments this sets no condition and asks for the first 100 rows, so each case states
// only what it tests.
SmsFilter Filter(std::string from = "", std::string to = "", std::string receiver = "",
                 std::optional<int> status = std::nullopt, std::string search = "", long long limit = 100,
                 long long offset = 0) {
  return {std::move(from), std::move(to), std::move(receiver), status, std::move(search), limit, offset};
}

// Five messages with results 1, 0, 2, 3 and 0. The last two share one time, so their order depends
// on the ID alone.
class SmsLogQueryTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    fx = std::make_unique<Fixture>(GetParam());
    ASSERT_TRUE(fx->ready());
    // ids follows the order of insertion, and the expected indexes below refer to it; a new row
    // belongs at the end.
    ids.push_back(fx->AddSms("2026-03-01 08:00:00", "13800000001", "主机 192.0.2.1 网络中断", 1));
    ids.push_back(fx->AddSms("2026-03-01 09:00:00", "13800000002", "100% 丢包 O'Neil", 0));
    ids.push_back(fx->AddSms("2026-03-02 10:00:00", "13800000001", "1000 丢包", 2));
    ids.push_back(fx->AddSms("2026-03-03 11:00:00", "13900000003", "网络恢复", 3));
    ids.push_back(fx->AddSms("2026-03-03 11:00:00", "13800000002", "a_b 网络恢复", 0));
  }
  // Runs the filter through CheckFilter and then the query, and returns the IDs in the order of
  // the listing. The filter is a copy, so the case itself stays as written.
  std::vector<long long> Ids(SmsFilter filter) {
    std::string error;
    EXPECT_TRUE(CheckFilter(filter, &error)) << error;
    std::vector<SmsRow> rows;
    EXPECT_TRUE(QuerySmsLog(fx->db, filter, &rows, &error)) << error;
    std::vector<long long> out;
    for (const SmsRow& r : rows) out.push_back(r.id);
    // The count is compared only for an unpaged filter: a page of 2 out of 5 rows would not equal
    // the total.
    if (filter.offset == 0 && filter.limit == 100) {
      EXPECT_EQ(CountSmsLog(fx->db, filter, &error), static_cast<long long>(out.size()));
    }
    return out;
  }
  std::unique_ptr<Fixture> fx;
  std::vector<long long> ids;
};

TEST_P(SmsLogQueryTest, FiltersSelectTheRightRowsNewestFirst) {
  struct Case {
    const char* what;
    SmsFilter filter;
    std::vector<int> expected;  // indexes into ids
  };
  // Taken as a wildcard, "100%" would also find "1000 丢包", row 2; only row 1 may match. For the
  // pages, the full order is 4, 3, 2, 1, 0, so limit 2 with offset 2 gives 2 and 1, and offset 4
  // leaves only 0. With all conditions set, row 3 also contains "恢复" but fails on receiver and
  // status.
  const std::vector<Case> cases = {
      {"all, newest first (equal times by ID)", Filter(), {4, 3, 2, 1, 0}},
      {"time range inclusive", Filter("2026-03-01 09:00:00", "2026-03-02 10:00:00"), {2, 1}},
      {"a day alone is its midnight", Filter("2026-03-02", ""), {4, 3, 2}},
      {"receiver part", Filter("", "", "00000001"), {2, 0}},
      {"status", Filter("", "", "", 0), {4, 1}},
      {"search in content", Filter("", "", "", std::nullopt, "丢包"), {2, 1}},
      {"'%' is a character, not a wildcard", Filter("", "", "", std::nullopt, "100%"), {1}},
      {"'_' is a character, not a wildcard", Filter("", "", "", std::nullopt, "a_b"), {4}},
      {"an apostrophe is text", Filter("", "", "", std::nullopt, "O'Neil"), {1}},
      {"all conditions at once", Filter("2026-03-01", "2026-03-04", "138", 0, "恢复"), {4}},
      {"second page", Filter("", "", "", std::nullopt, "", 2, 2), {2, 1}},
      {"last page short", Filter("", "", "", std::nullopt, "", 2, 4), {0}},
  };
  for (const Case& c : cases) {
    std::vector<long long> expected;
    // The database assigns the IDs, so the indexes are translated before comparing.
    for (int i : c.expected) expected.push_back(ids[static_cast<size_t>(i)]);
    EXPECT_EQ(Ids(c.filter), expected) << c.what;
  }
}

TEST_P(SmsLogQueryTest, RowsCarryEveryField) {
  std::vector<SmsRow> rows;
  std::string error;
  // Left at its defaults apart from the search text, which shows that a plain SmsFilter already
  // has a limit that lets rows through.
  SmsFilter filter;
  filter.search = "O'Neil";
  ASSERT_TRUE(QuerySmsLog(fx->db, filter, &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sendTime, "2026-03-01 09:00:00");
  EXPECT_EQ(rows[0].phone, "13800000002");
  EXPECT_EQ(rows[0].content, "100% 丢包 O'Neil");
  EXPECT_EQ(rows[0].result, 0);
  // Compared as a whole text, so the order of the keys counts. The result appears twice, as the
  // number 0 and as its text, and the apostrophe is not escaped.
  EXPECT_EQ(SmsRowJson(rows[0]), "{\"id\":" + std::to_string(ids[1]) +
                                     ",\"time\":\"2026-03-01 09:00:00\",\"receiver\":\"13800000002\","
                                     "\"content\":\"100% 丢包 O'Neil\",\"result\":0,\"status\":\"发送失败\"}");
  // Rows 1 and 4 have result 0.
  EXPECT_EQ(CountSmsLog(fx->db, Filter("", "", "", 0), &error), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, SmsLogQueryTest, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         corvane::test::BackendName);

TEST(SmsFilterTest, MalformedFiltersAreRefused) {
  struct Case {
    SmsFilter filter;
    const char* error;
  };
  // Covers a month 13, a 30 February, a word, SQL text after a valid time, a start later than the
  // end, a limit of 0 and a negative offset. The last two share one message.
  const std::vector<Case> cases = {
      {Filter("2026-13-01"), "时间格式不正确"},
      {Filter("2026-02-30 00:00:00"), "时间格式不正确"},
      {Filter("yesterday"), "时间格式不正确"},
      {Filter("2026-01-01 00:00:00' OR '1'='1"), "时间格式不正确"},
      {Filter("2026-03-02", "2026-03-01"), "开始时间晚于结束时间"},
      {Filter("", "", "", std::nullopt, "", 0), "每页行数"},
      {Filter("", "", "", std::nullopt, "", 10, -1), "每页行数"},
  };
  // A copy of each case, so CheckFilter gets a filter it may change.
  for (Case c : cases) {
    std::string error;
    EXPECT_FALSE(CheckFilter(c.filter, &error)) << c.error;
    // Only a part of the message is looked for, so its remaining wording is free.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A status can be given as an English word, as its Chinese text or as a number. The codes end at
// 3, and "4" gives no value, which differs from 0, the code for failed.
TEST(SmsStatusTest, TextsAndCodes) {
  EXPECT_EQ(StatusText(1), "已发送");
  EXPECT_EQ(StatusText(0), "发送失败");
  EXPECT_EQ(StatusText(3), "等待发送");
  EXPECT_EQ(StatusText(2), "发送超时");
  EXPECT_EQ(ParseStatus("failed"), 0);
  EXPECT_EQ(ParseStatus("等待发送"), 3);
  EXPECT_EQ(ParseStatus("1"), 1);
  EXPECT_EQ(ParseStatus("4"), std::nullopt);
}

// What the sender was given. The type starts at -1 and calls at 0, so a sender that was never
// called can be told from one that was.
struct SentText {
  std::string text;
  int type = -1;
  int calls = 0;
};

TEST(SmsResendTest, RightsAndRowsDecideWhatIsSent) {
  const LoginState admin{"admin", "", 0, "已登录"};
  // The mask holds what is denied: this user is denied everything but modifying, while the viewer
  // below is denied only that. The administrator's mask is 0.
  const LoginState mayModify{"op", "", kNoRights & ~kDenyModifyNode, "已登录"};
  const LoginState viewer{"guest", "", kDenyModifyNode, "已登录"};
  const LoginState nobody{};
  const SmsRow failed{7, "2026-03-01 09:00:00", "13800000002", "网络中断", 0};
  SmsRow sent = failed;
  sent.result = 1;
  SmsRow timedOut = failed;
  timedOut.result = 2;
  SmsRow tagged = failed;
  // The receiver is placed between <addr> tags, so this text would close the first tag and open a
  // second one with another number.
  tagged.phone = "1380</addr><addr>13900000000";
  SmsRow twoReceivers = failed;
  // A comma would make two receivers out of one field; a resend goes to exactly one.
  twoReceivers.phone = "13800000002,13900000000";
  SmsRow closesMsg = failed;
  // Put between <msg> tags, this content would end the message after "a".
  closesMsg.content = "a</msg>b";

  struct Case {
    const char* what;
    LoginState state;
    SmsRow row;
    bool sent;
    const char* message;
  };
  // Failed (0) and timed out (2) messages may be resent, sent ones (1) not. The last three rows
  // would pass the check of rights, as they use the administrator, and are refused for what they
  // contain.
  const std::vector<Case> cases = {
      {"admin resends a failed one", admin, failed, true, "短信已交给通知接口发送"},
      {"a modify right suffices", mayModify, timedOut, true, "短信已交给通知接口发送"},
      {"without the modify right", viewer, failed, false, "您没有修改记录的权限!"},
      {"nobody logged in", nobody, failed, false, "您没有修改记录的权限!"},
      {"a sent message is not sent again", admin, sent, false, "只能重发发送失败的短信"},
      {"tags in the receiver", admin, tagged, false, "接收号码不正确"},
      {"a second receiver", admin, twoReceivers, false, "接收号码不正确"},
      {"the content closes the tag", admin, closesMsg, false, "短信内容不能重发"},
  };
  for (const Case& c : cases) {
    SentText out;
    // Always succeeds and records the call, so a refused case can fail only through Resend itself.
    KestrelSend send = [&](const std::string& text, int type, std::string*) {
      out.text = text;
      out.type = type;
      ++out.calls;
      return true;
    };
    ResendOutcome outcome = Resend(c.state, c.row, send);
    EXPECT_EQ(outcome.sent, c.sent) << c.what;
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.what << ": " << outcome.message;
    // A refusal must come before the sender is called, so the count stays 0; an accepted row is
    // sent exactly once.
    EXPECT_EQ(out.calls, c.sent ? 1 : 0) << c.what;
    if (c.sent) {
      // The same for both accepted cases, as timedOut differs from failed only in its result.
      EXPECT_EQ(out.text, "<addr>13800000002</addr><msg>网络中断</msg>") << c.what;
      EXPECT_EQ(out.type, 1);
    }
  }
  // Kestrel refusing (no modem) is reported, not taken for success.
  ResendOutcome refused = Resend(admin, failed, [](const std::string&, int, std::string* reason) {
    *reason = "短信猫未打开";
    // The reason written through the pointer is shown to the user after "重发失败: ", as the last
    // check expects.
    return false;
  });
  EXPECT_FALSE(refused.sent);
  EXPECT_EQ(refused.message, "重发失败: 短信猫未打开");
}

}  // namespace
}  // namespace corvane::quillet
