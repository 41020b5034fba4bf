/*
 * Carries the login dialog's logic without any window code: each step takes the box contents,
 * session state and settings and changes them or returns what to show. OpenLogin fills the boxes,
 * LoginOk checks them and records the session, and CreateFirstAdmin adds an account and then goes
 * through LoginOk. The same `key` must be used for storing and reading remembered passwords.
 */
#include "records/LoginRules.h"

#include "foundation/Log.h"
#include "foundation/TextUtil.h"
#include "records/RememberedUsers.h"

namespace corvane {
namespace {

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

}  // namespace

// Automatic login depends on a saved password, so clearing that box also clears and disables the
// other.
void ApplySavePasswordRule(LoginBoxes& boxes) {
  boxes.autoLoginEnabled = boxes.savePassword;
  if (!boxes.savePassword) boxes.autoLogin = false;
}

LoginOpening OpenLogin(LoginSettings& settings, const LoginState& state, bool autoLoginAttempt,
                       std::string_view key) {
  LoginOpening opening;
  opening.boxes.savePassword = settings.IsSavePwd != 0;
  RememberedUsers remembered = ReadRememberedUsers(settings.Users);
  for (size_t i = 0; i < remembered.entries.size(); ++i) {
    const RememberedEntry& entry = remembered.entries[i];
    opening.names.push_back(entry.name);
    // Only the first remembered entry fills the boxes; if its password cannot be read, the name
    // still appears with an empty password.
    if (i == 0 && opening.boxes.name.empty()) {
      opening.boxes.name = entry.name;
      if (auto password = FieldPassword(entry.field, key)) opening.boxes.password = *password;
    }
  }
  // The list is replaced on opening already, even if the user then cancels.
  settings.Users = remembered.rewritten;
  opening.title = std::string(kLoginTitle);
  // Comes after the remembered entry so that the current session's name and password replace it.
  if (IsLoggedIn(state)) {
    opening.boxes.name = state.userName;
    opening.boxes.password = state.password;
    opening.title = std::string(kLoginTitleLoggedIn);
  }
  // Only the value 1 starts a login, while any non-zero value counts for the box below.
  opening.runOkNow = autoLoginAttempt && settings.IsAutoLogin == 1;
  opening.boxes.autoLogin = settings.IsAutoLogin != 0;
  ApplySavePasswordRule(opening.boxes);
  return opening;
}

std::optional<std::string> PickRememberedUser(const LoginSettings& settings, std::string_view name,
                                              std::string_view key) {
  auto field = RememberedField(settings.Users, name);
  if (!field) return std::nullopt;
  return FieldPassword(*field, key);
}

LoginOutcome LoginOk(LoginBoxes boxes, AccountStore& store, LoginState& state, LoginSettings& settings,
                     std::string_view key) {
  std::string name = Trim(boxes.name);
  std::string password = Trim(boxes.password);
  // Both refusals return before `state` or `settings` change, so a failed attempt leaves an
  // existing session intact.
  if (name.empty()) return {false, std::string(kAskUserName)};
  int rights = store.CheckLogin(name, password);
  // Only negative values mean refusal; rights of 0 still log in.
  if (rights < 0) return {false, std::string(kLoginFailed)};
  // Runs before the settings are written, so IsAutoLogin cannot be stored as 1 while IsSavePwd is
  // 0.
  ApplySavePasswordRule(boxes);
  state.userName = name;
  state.password = password;
  state.rights = rights;
  state.stateText = std::string(kLoggedInText);
  settings.IsSavePwd = boxes.savePassword ? 1 : 0;
  settings.IsAutoLogin = boxes.autoLogin ? 1 : 0;
  settings.Users = RememberUser(settings.Users, name, password, boxes.savePassword, key);
  return {true, {}};
}

bool OffersFirstAdmin(AccountStore& store) { return store.HasAnyAccount() == false; }

LoginOutcome CreateFirstAdmin(const LoginBoxes& boxes, std::string_view confirmation, AccountStore& store,
                              LoginState& state, LoginSettings& settings, std::string_view key) {
  const std::string password = Trim(boxes.password);
  if (password.empty()) return {false, "请输入密码!"};
  if (password != Trim(confirmation)) return {false, "两次密码输入不一致"};
  if (!store.AddFirstAdmin(password)) return {false, std::string(kFirstAdminTaken)};
  LoginBoxes login = boxes;
  // The name typed in the boxes is ignored; the new account always gets the fixed one.
  login.name = std::string(kFirstAdminName);
  return LoginOk(login, store, state, settings, key);
}

void LoginDialogClosed(LoginState& state) {
  // Closing the dialog during a session leaves its status text alone.
  if (!IsLoggedIn(state)) state.stateText = std::string(kNotLoggedInText);
}

StatusPanes AfterLoginCommand(const LoginState& state) {
  if (IsLoggedIn(state)) MB_INFO(true, "用户 %s 已经登录!", state.userName.c_str());
  return {state.userName, state.stateText};
}

}  // namespace corvane
