// Who may change or delete records in the sibling programs. Everyone may
// look; resending an SMS (which writes a new SmsLog row) needs a login with
// the right to modify; deleting records and changing the database settings
// belong to the account "admin". The cores test these before they act; the
// windows only show the refusal.
#pragma once

#include <string_view>

#include "foundation/Rights.h"
#include "records/LoginState.h"

namespace corvane::siblings {

inline constexpr std::string_view kNoChangeRight = "您没有修改记录的权限!";
inline constexpr std::string_view kAdminOnlyDelete = "只有admin管理员可以删除记录!";
inline constexpr std::string_view kAdminOnlySettings = "只有admin管理员可以修改数据库设置!";

inline bool MayChangeRecords(const LoginState& state) {
  return IsLoggedIn(state) && !IsWithheld(state.rights, kDenyModifyNode);
}
inline bool MayDeleteRecords(const LoginState& state) { return IsAdmin(state); }

// The identity of a run of mbtool: whoever may run it on the program folder
// has the station's files in hand already, so it acts as the administrator.
inline LoginState ToolOperator() { return {std::string(kAdminName), {}, 0, {}}; }

}  // namespace corvane::siblings
