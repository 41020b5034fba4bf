// The `Users` setting: the recently logged-in users, most recent first, as
// "|" + name + ":" + field + "," per entry, where field is the hex cipher
// text of the password under SavedPwdKey, or "*" when it was not remembered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr size_t kMaxRememberedUsers = 4;
// The shipped values of the deployment settings of the login.
inline constexpr std::string_view kShippedSavedPwdKey = "Cv#Login@2012";
inline constexpr std::string_view kShippedDefaultPwd = "cvn01";

// DeploySetting("SavedPwdKey", ...) and DeploySetting("DefaultPwd", ...).
std::string SavedPwdKey();
std::string DefaultPwd();

struct RememberedEntry {
  std::string name;
  std::string field;  // cipher text or "*"
};

// What the login dialog reads when it opens: the entries of the first four
// pieces (an empty piece still counts), and `Users` rewritten to them.
struct RememberedUsers {
  std::vector<RememberedEntry> entries;
  std::string rewritten;
};
RememberedUsers ReadRememberedUsers(std::string_view users);

// The field of `name` ("|" + name + ":" up to the next ","); nullopt when
// the name is not remembered.
std::optional<std::string> RememberedField(std::string_view users, std::string_view name);

// The password of a field: nullopt for "*", else the decipherment under
// `key` (malformed cipher text gives "ERROR: Cipher Format is Incorrect!").
std::optional<std::string> FieldPassword(std::string_view field, std::string_view key);

// `Users` after a login: the user's old entry removed and the new one first
// ("*" unless `savePassword`), at most kMaxRememberedUsers entries. A name
// holding '|', ':' or ',' cannot be kept in this format and is not
// remembered (the value is returned unchanged).
std::string RememberUser(std::string_view users, std::string_view name, std::string_view password,
                         bool savePassword, std::string_view key);

// `Users` after the user changed their own password: a remembered password
// of `name` becomes the new one, in its place; an entry remembered without
// password, or no entry, is left as it is.
std::string RememberChangedPassword(std::string_view users, std::string_view name,
                                    std::string_view newPassword, std::string_view key);

}  // namespace corvane
