// The rules of the login dialog, without the dialog: what it shows when it
// opens, what picking a remembered user fills in, the OK action, and what
// happens when it closes. The dialog calls these and shows the results.
// UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/LoginState.h"
#include "records/UserStore.h"

namespace corvane {

// The [Login] keys the dialog reads and writes.
struct LoginSettings {
  int IsSavePwd = 1;
  int IsAutoLogin = 0;
  std::string Users;
};

inline constexpr std::string_view kLoginTitle = "登录";
inline constexpr std::string_view kLoginTitleLoggedIn = "登录 -- (已登录)";
inline constexpr std::string_view kAskUserName = "请输入用户名!";
inline constexpr std::string_view kLoginFailed = "登录失败，请检查用户名密码!";

// The dialog's boxes.
struct LoginBoxes {
  std::string name;
  std::string password;
  bool savePassword = true;
  bool autoLogin = false;
  bool autoLoginEnabled = true;
};

struct LoginOpening {
  std::vector<std::string> names;  // the combo's list
  LoginBoxes boxes;
  std::string title;
  bool runOkNow = false;  // auto-login: run LoginOk at once
};

// Opening: fills the boxes from `Users` and rewrites it to at most four
// entries; `autoLoginAttempt` is false for the menu command's dialog.
LoginOpening OpenLogin(LoginSettings& settings, const LoginState& state, bool autoLoginAttempt,
                       std::string_view key);

// A name picked from the list: the password box's new text, nullopt to
// leave it unchanged ("*" or a name that is not remembered).
std::optional<std::string> PickRememberedUser(const LoginSettings& settings, std::string_view name,
                                              std::string_view key);

// "记住密码" clicked (and the last step of the opening): unticked disables and
// unticks "自动登录".
void ApplySavePasswordRule(LoginBoxes& boxes);

struct LoginOutcome {
  bool ok = false;
  std::string message;  // caption "提示", information icon; empty on success
};

// OK: trims, checks with the store, and on success sets the login state,
// the two boxes' keys and `Users`. The caller then saves the settings and
// closes the dialog; on failure the dialog stays and nothing changed.
LoginOutcome LoginOk(LoginBoxes boxes, AccountStore& store, LoginState& state, LoginSettings& settings,
                     std::string_view key);

// The first start: with no account in the database the dialog says so and
// creates the administrator "admin" (name fixed, password typed twice).
inline constexpr std::string_view kFirstAdminName = "admin";
inline constexpr std::string_view kFirstAdminNotice =
    "数据库中还没有用户帐号。\n请为管理员 admin 设置密码 (输入两次)，创建后即以 admin 登录。";
inline constexpr std::string_view kFirstAdminTaken = "管理员帐号未创建: 数据库中已有用户帐号或数据库无法写入。";
// True only when the account table is known to be empty (not when it
// cannot be read).
bool OffersFirstAdmin(AccountStore& store);
// "创建并登录": the password twice; on success the account exists and the
// user is logged in as by LoginOk. The store checks the empty table again.
LoginOutcome CreateFirstAdmin(const LoginBoxes& boxes, std::string_view confirmation, AccountStore& store,
                              LoginState& state, LoginSettings& settings, std::string_view key);

// Any login dialog destroyed: "未登录" when nobody is logged in.
void LoginDialogClosed(LoginState& state);

// After the menu command's dialog: logs "用户 %s 已经登录!" when a user is
// logged in and returns the texts of status-bar panes 1 and 2.
struct StatusPanes {
  std::string user;   // pane 1, width 60
  std::string state;  // pane 2, width 40
};
StatusPanes AfterLoginCommand(const LoginState& state);

// The [Login] keys in AppSettings.
inline LoginSettings LoginSettingsOf(const AppSettings& s) { return {s.IsSavePwd, s.IsAutoLogin, s.Users}; }
inline void StoreLoginSettings(AppSettings& s, const LoginSettings& l) {
  s.IsSavePwd = l.IsSavePwd;
  s.IsAutoLogin = l.IsAutoLogin;
  s.Users = l.Users;
}

}  // namespace corvane
