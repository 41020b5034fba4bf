/*
 * Carries out the password, user-list and new-account pages as plain functions over page structs,
 * an AccountStore and the LoginState. The list actions work on the selection kept in the page, so
 * RefreshUserList comes first, then SelectUser, then a question and its action. Functions that
 * need the admin test it themselves instead of relying on which pages were offered. What comes
 * back is the message to show, or nullopt when there is nothing to say.
 */
#include "records/UserManageRules.h"

#include "foundation/TextUtil.h"
#include "records/AccountRule.h"
#include "records/RememberedUsers.h"

namespace corvane {
namespace {

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

PageMessage Info(std::string_view text) { return {std::string(text), MessageKind::kInfo}; }
PageMessage Error(std::string_view text) { return {std::string(text), MessageKind::kError}; }
PageMessage Question(std::string text) { return {std::move(text), MessageKind::kQuestion}; }

// Index and name are tested together, so an account listed with an empty name can be selected but
// not acted on.
bool HasSelection(const UserListPage& page) {
  return page.selected.has_value() && !page.selectedName.empty();
}

}  // namespace

std::vector<std::string> UserManagePages(const LoginState& state) {
  std::vector<std::string> pages{"修改密码"};
  if (IsAdmin(state)) {
    pages.emplace_back("用户列表");
    pages.emplace_back("注册用户");
  }
  return pages;
}

std::string ChangePasswordStatusLine(const LoginState& state) {
  return IsLoggedIn(state) ? "当前用户: " + state.userName : std::string("还未登录");
}

// Both comparisons are made in memory before the store is called. The login state and the
// remembered list change only after the store has accepted the password, so a failed write leaves
// them as they were.
PageMessage ChangePasswordAction(std::string_view oldPassword, std::string_view newPassword,
                                 std::string_view confirmation, AccountStore& store, LoginState& state,
                                 std::string& rememberedUsers, std::string_view key) {
  std::string oldText = Trim(oldPassword), newText = Trim(newPassword), confirmText = Trim(confirmation);
  if (newText != confirmText) return Info("两次密码输入不一致");
  if (oldText != state.password) return Info("原密码输入不正确");
  // Nobody logged in: there is no account to change.
  if (!IsLoggedIn(state) || !store.ChangePassword(state.userName, newText)) return Error("修改失败");
  // The next change in this session compares the typed old password with this value.
  state.password = newText;
  rememberedUsers = RememberChangedPassword(rememberedUsers, state.userName, newText, key);
  return Info("修改成功");
}

void RefreshUserList(UserListPage& page, AccountStore& store, const LoginState& state) {
  // The selection goes with the list, because an old index could point at another account after
  // the new read.
  page = UserListPage{};
  if (!IsAdmin(state)) return;
  page.users = store.ListUsers();
}

void SelectUser(UserListPage& page, size_t index) {
  // An index past the end keeps the previous selection.
  if (index >= page.users.size()) return;
  page.selected = index;
  page.selectedName = page.users[index].name;
  page.selectedMask = page.users[index].rights;
  page.ticks = TicksFromMask(page.selectedMask);
}

std::optional<PageMessage> ModifyRightsAction(UserListPage& page, const RightTicks& ticks,
                                              AccountStore& store, const LoginState& state,
                                              std::string_view defaultPwd) {
  if (!HasSelection(page) || !IsAdmin(state)) return std::nullopt;
  if (IsAdminName(page.selectedName)) return Info("admin管理员不能修改!");
  // Unticked boxes become set bits: with only the move and modify boxes ticked the mask is 4 + 8 +
  // 16 + 32 = 60.
  int mask = MaskFromTicks(ticks);
  page.users[*page.selected].rights = mask;
  page.selectedMask = mask;
  page.ticks = ticks;
  store.UpdateUser(page.selectedName, defaultPwd, mask);
  return Info("修改完成!");
}

std::optional<PageMessage> ResetPasswordQuestion(const UserListPage& page, std::string_view defaultPwd) {
  if (!HasSelection(page)) return std::nullopt;
  return Question("把用户 " + page.selectedName + " 的密码重置为 " + std::string(defaultPwd) + " 么?");
}

std::optional<PageMessage> ResetPasswordAction(const UserListPage& page, AccountStore& store,
                                               const LoginState& state, std::string_view defaultPwd) {
  if (!HasSelection(page) || !IsAdmin(state)) return std::nullopt;
  // The marker takes the place of a mask, so the account's rights stay as they are.
  if (!store.UpdateUser(page.selectedName, defaultPwd, kPasswordMarker)) return std::nullopt;
  return Info("密码重置成功!");
}

std::optional<PageMessage> DeleteUserQuestion(const UserListPage& page) {
  if (!HasSelection(page)) return std::nullopt;
  if (IsAdminName(page.selectedName)) return Info("admin管理员不能删除!");
  return Question("确定删除用户 " + page.selectedName + " 么?");
}

std::optional<PageMessage> DeleteUserAction(UserListPage& page, AccountStore& store,
                                            const LoginState& state) {
  // The name "admin" is refused here too, so the action does not depend on DeleteUserQuestion
  // having been asked first.
  if (!HasSelection(page) || !IsAdmin(state) || IsAdminName(page.selectedName)) return std::nullopt;
  if (!store.DeleteUser(page.selectedName)) return std::nullopt;
  // The stored index is valid only for the list it was selected from. After the erase it would
  // denote the following account or the end, which is why the selection is cleared.
  page.users.erase(page.users.begin() + static_cast<long>(*page.selected));
  page.selected.reset();
  page.selectedName.clear();
  return Info("删除用户成功!");
}

NewUserPage OpenNewUserPage(std::string_view defaultPwd) {
  NewUserPage page;
  page.password = std::string(defaultPwd);
  page.confirmation = std::string(defaultPwd);
  return page;
}

void NameBoxLeft(NewUserPage& page, AccountStore& store, const LoginState& state) {
  std::string name = Trim(page.name);
  if (name.empty()) return;
  // The store is asked only for an admin and a name that passes the rule. An unreadable database
  // also counts as not free and disables the button.
  bool free = IsAdmin(state) && !AccountNameProblem(name) && store.IsNameFree(name);
  page.statusText = free ? "OK" : "X 不可用";
  page.registerEnabled = free;
}

PageMessage RegisterUserAction(NewUserPage& page, AccountStore& store, const LoginState& state) {
  std::string name = Trim(page.name), password = Trim(page.password), confirmation = Trim(page.confirmation);
  // Cleared before the checks, so an early return cannot leave the flag of an earlier success.
  page.added = false;
  if (name.empty() || password.empty()) return Info("请输入用户名和密码!");
  if (password != confirmation) return Info("两次密码输入不一致");
  if (AccountNameProblem(name)) return Info(kNameUnusable);
  // The name is checked again: the button may be pressed before the name
  // box has lost its focus, and two rows of one name make logins ambiguous.
  if (!IsAdmin(state) || !store.IsNameFree(name) ||
      !store.AddUser(name, password, MaskFromTicks(page.ticks))) {
    return Error("注册用户失败");
  }
  page.name.clear();
  page.added = true;
  return Info("注册用户成功!");
}

}  // namespace corvane
