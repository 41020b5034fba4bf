// The rules of the three user-management pages.
#include "records/UserManageRules.h"

#include <gtest/gtest.h>

#include "FakeAccountStore.h"
#include "records/RememberedUsers.h"

namespace corvane::test {
namespace {

// The fake store starts with three accounts: the administrator with rights 0, an operator with 33,
// and "Admin", which differs from the administrator in case alone. The rights number counts what
// is withheld, so 0 allows everything and 63 nothing. The two login states match their accounts in
// the store.
class UserManageTest : public testing::Test {
 protected:
  UserManageTest() {
    store_.accounts = {{"admin", {"root", 0}}, {"op", {"op-pw", 33}}, {"Admin", {"x", 63}}};
    admin_ = {"admin", "root", 0, "已登录"};
    op_ = {"op", "op-pw", 33, "已登录"};
  }
  static constexpr std::string_view kKey = "test-key-13ch";
  FakeAccountStore store_;
  LoginState admin_, op_;
  // The remembered users as one text, empty at the start. ChangePasswordAction may rewrite it.
  std::string users_;
};

TEST_F(UserManageTest, PagesByExactAdminName) {
  using V = std::vector<std::string>;
  EXPECT_EQ(UserManagePages(admin_), (V{"修改密码", "用户列表", "注册用户"}));
  // The name decides, compared with its case, so this account gets the password page alone, like
  // an ordinary user.
  LoginState lookalike{"Admin", "x", 63, "已登录"};
  EXPECT_EQ(UserManagePages(lookalike), V{"修改密码"});
  EXPECT_EQ(UserManagePages(op_), V{"修改密码"});
  EXPECT_FALSE(UserManageEnabled(LoginState{}));
  EXPECT_TRUE(UserManageEnabled(op_));
}

TEST_F(UserManageTest, ChangePasswordPage) {
  EXPECT_EQ(ChangePasswordStatusLine(op_), "当前用户: op");
  EXPECT_EQ(ChangePasswordStatusLine(LoginState{}), "还未登录");
  struct Case {
    std::string oldPwd, newPwd, confirm, text;
    MessageKind kind;
  } cases[] = {
      {"op-pw", "a", "b", "两次密码输入不一致", MessageKind::kInfo},
      {"wrong", "a", "a", "原密码输入不正确", MessageKind::kInfo},
      {" op-pw ", " new ", "new", "修改成功", MessageKind::kInfo},
  };
  // The cases share op_ and the store, so their order matters: the third one succeeds and changes
  // the password, after which "op-pw" would no longer be accepted. It also shows that blanks
  // around the old and new passwords are cut off.
  for (const auto& c : cases) {
    PageMessage m = ChangePasswordAction(c.oldPwd, c.newPwd, c.confirm, store_, op_, users_, kKey);
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.kind, c.kind);
  }
  EXPECT_EQ(op_.password, "new");
  EXPECT_EQ(store_.Find("op")->password, "new");
  store_.down = true;
  PageMessage failed = ChangePasswordAction("new", "x", "x", store_, op_, users_, kKey);
  EXPECT_EQ(failed.text, "修改失败");
  EXPECT_EQ(failed.kind, MessageKind::kError);
  // When the store fails, the login state keeps the old password and so still agrees with the
  // account.
  EXPECT_EQ(op_.password, "new");
}

TEST_F(UserManageTest, UserListPage) {
  UserListPage page;
  RefreshUserList(page, store_, admin_);
  ASSERT_EQ(page.users.size(), 3u);
  RightTicks ticks{};
  EXPECT_EQ(ModifyRightsAction(page, ticks, store_, admin_, "cvn01"), std::nullopt);  // nothing selected

  // Index 0 is the administrator, whose rights cannot be changed and who cannot be deleted.
  // Resetting that password is allowed.
  SelectUser(page, 0);
  EXPECT_EQ(ModifyRightsAction(page, ticks, store_, admin_, "cvn01")->text, "admin管理员不能修改!");
  EXPECT_EQ(DeleteUserQuestion(page)->text, "admin管理员不能删除!");
  EXPECT_EQ(ResetPasswordQuestion(page, "cvn01")->text, "把用户 admin 的密码重置为 cvn01 么?");
  EXPECT_EQ(ResetPasswordAction(page, store_, admin_, "cvn01")->text, "密码重置成功!");
  EXPECT_EQ(store_.Find("admin")->password, "cvn01");

  SelectUser(page, 1);
  // A tick means allowed, the reverse of the stored bits. 33 is 1 + 32, so the first and the last
  // box are clear and the four between are ticked.
  EXPECT_EQ(page.ticks, (RightTicks{false, true, true, true, true, false}));  // 33 = move + view withheld
  // Only the first box is ticked, so its bit is taken from the full set: 63 - 1 = 62.
  RightTicks allowMoveOnly{true, false, false, false, false, false};
  EXPECT_EQ(ModifyRightsAction(page, allowMoveOnly, store_, admin_, "cvn01")->text, "修改完成!");
  EXPECT_EQ(store_.Find("op")->rights, 62);
  EXPECT_EQ(page.users[1].rights, 62);
  // The call carries the default password, but the store takes the password only when the rights
  // argument is kPasswordMarker, as the UserStore tests show. Here just the rights change.
  EXPECT_EQ(store_.calls.back(), "UpdateUser op cvn01 62");

  SelectUser(page, 2);  // "Admin" is not the administrator
  EXPECT_EQ(DeleteUserQuestion(page)->text, "确定删除用户 Admin 么?");
  EXPECT_EQ(DeleteUserAction(page, store_, admin_)->text, "删除用户成功!");
  // The page has read the list again after the deletion, without a separate refresh.
  EXPECT_EQ(page.users.size(), 2u);
  EXPECT_EQ(store_.Find("Admin"), nullptr);

  // Only the administrator changes accounts, and a failed reset shows nothing.
  SelectUser(page, 1);
  EXPECT_EQ(ResetPasswordAction(page, store_, op_, "cvn01"), std::nullopt);
  EXPECT_EQ(DeleteUserAction(page, store_, op_), std::nullopt);
  store_.down = true;
  EXPECT_EQ(ResetPasswordAction(page, store_, admin_, "cvn01"), std::nullopt);
  EXPECT_EQ(DeleteUserAction(page, store_, admin_), std::nullopt);
  RefreshUserList(page, store_, admin_);
  // A failed read empties the list instead of leaving old entries on show.
  EXPECT_TRUE(page.users.empty());
}

TEST_F(UserManageTest, NewAccountPage) {
  NewUserPage page = OpenNewUserPage("cvn01");
  EXPECT_EQ(page.password, "cvn01");
  EXPECT_EQ(page.confirmation, "cvn01");
  EXPECT_EQ(page.ticks, RightTicks{});

  page.name = " op ";
  // The name is trimmed before the lookup, so " op " counts as the existing "op" and registering
  // is disabled.
  NameBoxLeft(page, store_, admin_);
  EXPECT_EQ(page.statusText, "X 不可用");
  EXPECT_FALSE(page.registerEnabled);
  page.name = "new";
  NameBoxLeft(page, store_, admin_);
  EXPECT_EQ(page.statusText, "OK");
  EXPECT_TRUE(page.registerEnabled);

  struct Case {
    std::string name, pwd, confirm, text;
  } cases[] = {
      {"", "a", "a", "请输入用户名和密码!"},
      {"x", " ", "", "请输入用户名和密码!"},
      {"x", "a", "b", "两次密码输入不一致"},
      {"op", "a", "a", "注册用户失败"},  // taken, though the box never lost focus
  };
  // None of these attempts adds an account, so the cases do not affect each other. A password of
  // blanks counts as missing, because it is trimmed first.
  for (const auto& c : cases) {
    page.name = c.name;
    page.password = c.pwd;
    page.confirmation = c.confirm;
    EXPECT_EQ(RegisterUserAction(page, store_, admin_).text, c.text) << c.name;
  }
  page.name = " fresh ";
  page.password = page.confirmation = "pw";
  PageMessage ok = RegisterUserAction(page, store_, admin_);
  EXPECT_EQ(ok.text, "注册用户成功!");
  EXPECT_TRUE(page.added) << "the user list reads again";
  EXPECT_EQ(page.name, "");
  EXPECT_EQ(store_.calls.back(), "AddUser fresh 63");  // no box ticked: no rights

  store_.down = true;
  page.name = "other";
  NameBoxLeft(page, store_, admin_);
  // A name that cannot be looked up is treated as taken, so a store failure does not enable
  // registering.
  EXPECT_EQ(page.statusText, "X 不可用");
  PageMessage failed = RegisterUserAction(page, store_, admin_);
  EXPECT_EQ(failed.text, "注册用户失败");
  EXPECT_EQ(failed.kind, MessageKind::kError);
  // The flag was true after the previous registration. A failed one clears it, so the list is not
  // read again for nothing.
  EXPECT_FALSE(page.added);
}

// The own new password replaces a remembered one in place, so the next
// automatic login works; other users and a "*" entry stay as they were.
TEST_F(UserManageTest, ChangedPasswordIsRemembered) {
  // Two neighbours for the entry of "op": b is remembered with its password and c without. Both
  // must come through the change untouched.
  const std::string others = RememberUser(RememberUser("", "b", "b-pw", true, kKey), "c", "c-pw", false, kKey);
  struct Case {
    const char* name;
    bool remembered, withPassword;
  } cases[] = {{"with password", true, true}, {"without password", true, false}, {"not remembered", false, false}};
  for (const Case& c : cases) {
    *store_.Find("op") = {"op-pw", 33};
    // The previous case left the password at "neu" in the store and in the login state. Both go
    // back to "op-pw", or the next change would be refused for a wrong old password.
    op_.password = "op-pw";
    users_ = c.remembered ? RememberUser(others, "op", "op-pw", c.withPassword, kKey) : others;
    const std::string before = users_;
    ASSERT_EQ(ChangePasswordAction("op-pw", "neu", "neu", store_, op_, users_, kKey).text, "修改成功") << c.name;
    const auto field = RememberedField(users_, "op");
    if (c.withPassword) {
      ASSERT_TRUE(field) << c.name;
      EXPECT_EQ(FieldPassword(*field, kKey), "neu") << c.name;
      EXPECT_EQ(users_.find("|op:"), before.find("|op:")) << c.name << ": kept in its place";
      EXPECT_EQ(RememberedField(users_, "b"), RememberedField(before, "b")) << c.name;
    } else {
      // An entry without a password gains none, and a user who was not remembered is not added;
      // the text stays the same to the last character.
      EXPECT_EQ(users_, before) << c.name;
    }
  }
  users_ = RememberUser("", "op", "neu", true, kKey);
  const std::string before = users_;
  EXPECT_EQ(ChangePasswordAction("wrong", "x", "x", store_, op_, users_, kKey).text, "原密码输入不正确");
  EXPECT_EQ(users_, before) << "a refused change leaves the remembered password";
}

}  // namespace
}  // namespace corvane::test
