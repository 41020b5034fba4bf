// The login state of the process and the queries other parts make of it.
// The fields live in AppSettings (userName, password, rightsMask,
// loginStateText); these helpers read and write them there. UI thread only,
// except CurrentRights, which any thread may read (the mask is atomic).
#pragma once

#include <string>
#include <string_view>

#include "foundation/AppSettings.h"
#include "foundation/Rights.h"

namespace corvane {

struct LoginState {
  std::string userName;  // empty: nobody is logged in
  std::string password;  // as typed at login
  int rights = kNoRights;
  std::string stateText;  // "已登录" / "未登录" / empty before the first dialog
};

inline constexpr std::string_view kAdminName = "admin";
inline constexpr std::string_view kLoggedInText = "已登录";
inline constexpr std::string_view kNotLoggedInText = "未登录";

inline bool IsLoggedIn(const LoginState& state) { return !state.userName.empty(); }
// Exactly "admin", byte for byte.
inline bool IsAdminName(std::string_view name) { return name == kAdminName; }
inline bool IsAdmin(const LoginState& state) { return IsAdminName(state.userName); }

inline LoginState LoginStateOf(const AppSettings& settings) {
  return {settings.userName, settings.password, settings.rightsMask.load(), settings.loginStateText};
}
inline void StoreLoginState(AppSettings& settings, const LoginState& state) {
  settings.userName = state.userName;
  settings.password = state.password;
  settings.rightsMask.store(state.rights);
  settings.loginStateText = state.stateText;
}
inline int CurrentRights(const AppSettings& settings) { return settings.rightsMask.load(); }

}  // namespace corvane
