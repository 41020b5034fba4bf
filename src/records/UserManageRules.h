// The rules of the user-management dialog's three pages, without the
// dialog. Each action returns what the page shows. UI thread.
//
// The pages "用户列表" and "注册用户" are for the account named exactly
// "admin"; their actions refuse (and show nothing) for anyone else, so a
// page that was somehow reached cannot change accounts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/LoginState.h"
#include "foundation/Rights.h"
#include "records/UserStore.h"

namespace corvane {

enum class MessageKind { kInfo, kError, kQuestion };  // "提示"/information, "错误"/stop, "提示"/Yes-No

struct PageMessage {
  std::string text;
  MessageKind kind = MessageKind::kInfo;
};

inline constexpr std::string_view kUserManageTitle = "用户管理";
inline constexpr std::string_view kCaptionInfo = "提示";
inline constexpr std::string_view kCaptionError = "错误";
// A name that some way of logging in could not reach (AccountNameProblem).
inline constexpr std::string_view kNameUnusable = "用户名最多64个字符, 不能含有 | : , 或控制字符";

// "修改密码", and for exactly "admin" also "用户列表" and "注册用户".
std::vector<std::string> UserManagePages(const LoginState& state);
// The menu entry "用户管理(&U)" is enabled only while someone is logged in.
inline bool UserManageEnabled(const LoginState& state) { return IsLoggedIn(state); }

// Change-password page.
std::string ChangePasswordStatusLine(const LoginState& state);
// "修改": on success the logged-in password becomes the new one, and so does
// a remembered password of that user in `rememberedUsers` (the `Users`
// setting, enciphered under `key`), so the next automatic login works.
PageMessage ChangePasswordAction(std::string_view oldPassword, std::string_view newPassword,
                                 std::string_view confirmation, AccountStore& store, LoginState& state,
                                 std::string& rememberedUsers, std::string_view key);

// User-list page.
struct UserListPage {
  std::vector<UserEntry> users;  // the list box: text and item data
  std::optional<size_t> selected;
  std::string selectedName;
  int selectedMask = 0;
  RightTicks ticks{};
};
// Opening and "刷新列表": the list read again (the selection cleared).
void RefreshUserList(UserListPage& page, AccountStore& store, const LoginState& state);
void SelectUser(UserListPage& page, size_t index);
// "修改权限": nullopt while nothing is selected.
std::optional<PageMessage> ModifyRightsAction(UserListPage& page, const RightTicks& ticks,
                                              AccountStore& store, const LoginState& state,
                                              std::string_view defaultPwd);
// "重置密码": the question to ask, then the answer's action.
std::optional<PageMessage> ResetPasswordQuestion(const UserListPage& page, std::string_view defaultPwd);
std::optional<PageMessage> ResetPasswordAction(const UserListPage& page, AccountStore& store,
                                               const LoginState& state, std::string_view defaultPwd);
// "删除用户": the refusal for "admin" or the question; then the action, which
// removes the remembered item from the list on success.
std::optional<PageMessage> DeleteUserQuestion(const UserListPage& page);
std::optional<PageMessage> DeleteUserAction(UserListPage& page, AccountStore& store, const LoginState& state);

// New-account page.
struct NewUserPage {
  std::string name;
  std::string password;
  std::string confirmation;
  RightTicks ticks{};  // all unticked
  std::string statusText;
  bool registerEnabled = true;
  bool added = false;  // the last "注册用户" created an account: the user list reads again
};
NewUserPage OpenNewUserPage(std::string_view defaultPwd);
// The name box lost focus.
void NameBoxLeft(NewUserPage& page, AccountStore& store, const LoginState& state);
// "注册用户".
PageMessage RegisterUserAction(NewUserPage& page, AccountStore& store, const LoginState& state);

}  // namespace corvane
