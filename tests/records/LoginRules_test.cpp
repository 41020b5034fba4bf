// The login dialog's rules and the Users entry format.
#include "records/LoginRules.h"

#include <gtest/gtest.h>

#include "FakeAccountStore.h"
#include "foundation/GbkCodec.h"
#include "records/RememberedUsers.h"
#include "foundation/StringCipher.h"

namespace corvane::test {
namespace {

constexpr std::string_view kKey = "Cv#Login@2012";

// Builds the expected saved password: the UTF-8 text is converted to GBK first and then encrypted,
// so the cipher depends on the GBK bytes.
std::string Cipher(std::string_view pwd) { return EncryptText(Utf8ToGbk(pwd), kKey); }

// Each test gets a fresh store with three accounts, an empty login state and default settings.
// Login runs the dialog's OK rule on these members, so successive calls in one test build on each
// other.
class LoginRulesTest : public testing::Test {
 protected:
  LoginRulesTest() {
    store_.accounts = {{"admin", {"root pw", 0}}, {"op", {"op-pw", 33}}, {"guest", {"g", 63}}};
  }
  LoginOutcome Login(std::string name, std::string pwd, bool save = true, bool autoLogin = false) {
    LoginBoxes boxes{std::move(name), std::move(pwd), save, autoLogin, true};
    return LoginOk(boxes, store_, state_, settings_, kKey);
  }
  FakeAccountStore store_;
  LoginState state_;
  LoginSettings settings_;
};

TEST_F(LoginRulesTest, OkRuleMessagesAndState) {
  EXPECT_EQ(Login("  ", "x").message, "请输入用户名!");
  // The empty call log shows that a blank name is refused before the store is asked.
  EXPECT_TRUE(store_.calls.empty());
  EXPECT_EQ(Login("op", "wrong").message, "登录失败，请检查用户名密码!");
  EXPECT_FALSE(IsLoggedIn(state_));
  EXPECT_EQ(state_.rights, kNoRights);
  // A failed login is not remembered.
  EXPECT_EQ(settings_.Users, "");

  // Blanks around the name and the password are dropped before the check; the state then holds the
  // trimmed texts.
  LoginOutcome ok = Login("  op ", " op-pw ");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "");
  EXPECT_EQ(state_.userName, "op");
  EXPECT_EQ(state_.password, "op-pw");
  EXPECT_EQ(state_.rights, 33);
  EXPECT_EQ(state_.stateText, "已登录");
  // An entry is a bar, the name, a colon, the encrypted password and a comma.
  EXPECT_EQ(settings_.Users, "|op:" + Cipher("op-pw") + ",");

  // A failed later login leaves the earlier one in place.
  EXPECT_FALSE(Login("admin", "nope").ok);
  EXPECT_EQ(state_.userName, "op");
}

TEST_F(LoginRulesTest, UsersMostRecentFirstWithoutDuplicates) {
  ASSERT_TRUE(Login("op", "op-pw").ok);
  // Here the password is not to be saved, so the entry holds "*" in place of a cipher.
  ASSERT_TRUE(Login("guest", "g", false).ok);
  EXPECT_EQ(settings_.Users, "|guest:*,|op:" + Cipher("op-pw") + ",");
  ASSERT_TRUE(Login("op", "op-pw").ok);
  // Logging in as "op" again moves its entry to the front instead of adding a second one.
  EXPECT_EQ(settings_.Users, "|op:" + Cipher("op-pw") + ",|guest:*,");
  EXPECT_EQ(settings_.IsSavePwd, 1);
}

TEST_F(LoginRulesTest, UntickedSavePasswordAlsoStopsAutoLogin) {
  // Automatic login is ticked but saving is not, so both settings end at 0; it needs a stored
  // password to work with.
  ASSERT_TRUE(Login("op", "op-pw", false, true).ok);
  EXPECT_EQ(settings_.IsSavePwd, 0);
  EXPECT_EQ(settings_.IsAutoLogin, 0);
  ASSERT_TRUE(Login("op", "op-pw", true, true).ok);
  EXPECT_EQ(settings_.IsAutoLogin, 1);
}

TEST_F(LoginRulesTest, OpeningKeepsFourPiecesAndFillsTheFirst) {
  // Cut at the commas, the first four pieces are a, an empty one, b and c. So d and e fall away,
  // and the list is written back without the empty piece.
  settings_.Users = "|a:" + Cipher("pa") + ",,|b:*,|c:*,|d:*,|e:*,";
  settings_.IsSavePwd = 1;
  settings_.IsAutoLogin = 1;
  LoginOpening opening = OpenLogin(settings_, state_, true, kKey);
  // The empty second piece counts as one of the four.
  EXPECT_EQ(opening.names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(settings_.Users, "|a:" + Cipher("pa") + ",|b:*,|c:*,");
  EXPECT_EQ(opening.boxes.name, "a");
  EXPECT_EQ(opening.boxes.password, "pa");
  EXPECT_EQ(opening.title, "登录");
  // This opening is the start-up one, with saving and automatic login both set, so the dialog may
  // press OK by itself.
  EXPECT_TRUE(opening.runOkNow);
  EXPECT_TRUE(opening.boxes.autoLogin);
  EXPECT_TRUE(opening.boxes.autoLoginEnabled);

  // The menu command's dialog does not log in by itself; a logged-in user
  // fills the boxes.
  state_.userName = "op";
  state_.password = "op-pw";
  // Without saved passwords, the automatic login box is cleared and disabled.
  settings_.IsSavePwd = 0;
  opening = OpenLogin(settings_, state_, false, kKey);
  EXPECT_FALSE(opening.runOkNow);
  EXPECT_EQ(opening.title, "登录 -- (已登录)");
  EXPECT_EQ(opening.boxes.name, "op");
  EXPECT_EQ(opening.boxes.password, "op-pw");
  EXPECT_FALSE(opening.boxes.autoLogin);
  EXPECT_FALSE(opening.boxes.autoLoginEnabled);
}

TEST_F(LoginRulesTest, PickingARememberedUser) {
  settings_.Users = "|a:" + Cipher("pa") + ",|b:*,|c:0011,";
  EXPECT_EQ(PickRememberedUser(settings_, "a", kKey), std::optional<std::string>("pa"));
  EXPECT_EQ(PickRememberedUser(settings_, "b", kKey), std::nullopt);  // "*": box unchanged
  EXPECT_EQ(PickRememberedUser(settings_, "zz", kKey), std::nullopt);
  // A stored text that cannot be deciphered comes back as the error text in the password's place,
  // not as nullopt.
  EXPECT_EQ(PickRememberedUser(settings_, "c", kKey), std::optional<std::string>(kCipherFormatError));
}

TEST_F(LoginRulesTest, ClosingAndTheStatusPanes) {
  // Closing the dialog without a login sets the state text to logged out; after a successful
  // login, the same call below leaves it alone.
  LoginDialogClosed(state_);
  EXPECT_EQ(state_.stateText, "未登录");
  EXPECT_EQ(AfterLoginCommand(state_).state, "未登录");
  ASSERT_TRUE(Login("admin", "root pw").ok);
  LoginDialogClosed(state_);
  StatusPanes panes = AfterLoginCommand(state_);
  EXPECT_EQ(panes.user, "admin");
  EXPECT_EQ(panes.state, "已登录");
}

TEST(RememberedUsers, EntryFormatRules) {
  // At most four entries; names that would break the format are not kept.
  std::string users;
  // Each call takes the list the previous one returned. The fifth name goes to the front and
  // pushes "u1" off the end.
  for (std::string name : {"u1", "u2", "u3", "u4", "u5"}) users = RememberUser(users, name, "p", false, kKey);
  EXPECT_EQ(users, "|u5:*,|u4:*,|u3:*,|u2:*,");
  // Colon and comma are separators of the format, so such a name leaves the list exactly as it
  // was.
  EXPECT_EQ(RememberUser(users, "a:b", "p", true, kKey), users);
  EXPECT_EQ(RememberUser(users, "a,b", "p", true, kKey), users);
  // A name that is a prefix of another one is its own entry.
  EXPECT_EQ(RememberUser("|ab:*,", "a", "p", false, kKey), "|a:*,|ab:*,");
  // A password of up to 8 bytes is 16 hex digits.
  EXPECT_EQ(RememberUser("", "x", "12345678", true, kKey).size(), std::string("|x:,").size() + 16);
}

// The first start: offered only while the table is known to be empty; the
// name is "admin" whatever the box holds, and the user is then logged in.
TEST_F(LoginRulesTest, FirstAdminOnlyWhileNoAccountExists) {
  EXPECT_FALSE(OffersFirstAdmin(store_));
  store_.accounts.clear();
  store_.down = true;
  EXPECT_FALSE(OffersFirstAdmin(store_)) << "an unreadable table is not an empty one";
  store_.down = false;
  EXPECT_TRUE(OffersFirstAdmin(store_));

  struct Case {
    // A blank password is refused even though both boxes match, and two different ones are refused
    // too; neither may reach the store.
    const char *pwd, *confirm, *message;
  } refused[] = {{" ", " ", "请输入密码!"}, {"a", "b", "两次密码输入不一致"}};
  for (const Case& c : refused) {
    LoginBoxes boxes{"admin", c.pwd, true, false, true};
    EXPECT_EQ(CreateFirstAdmin(boxes, c.confirm, store_, state_, settings_, kKey).message, c.message);
  }
  EXPECT_TRUE(store_.accounts.empty());

  LoginBoxes boxes{"someone", " pw ", true, false, true};
  // The typed " pw " matches the confirmation "pw" because it is trimmed first. The name "someone"
  // is ignored.
  LoginOutcome ok = CreateFirstAdmin(boxes, "pw", store_, state_, settings_, kKey);
  ASSERT_TRUE(ok.ok) << ok.message;
  EXPECT_EQ(state_.userName, "admin");
  EXPECT_EQ(state_.rights, 0);
  EXPECT_EQ(store_.Find("admin")->password, "pw");
  EXPECT_EQ(settings_.Users, "|admin:" + Cipher("pw") + ",");
  EXPECT_FALSE(OffersFirstAdmin(store_));

  // The state is cleared so that the last check speaks for the second attempt alone; otherwise the
  // first login would still show.
  state_ = {};
  LoginOutcome again = CreateFirstAdmin(boxes, "pw", store_, state_, settings_, kKey);
  EXPECT_EQ(again.message, kFirstAdminTaken) << "the store refuses a second first account";
  EXPECT_FALSE(IsLoggedIn(state_));
}

}  // namespace
}  // namespace corvane::test
