/*
 * Reads and edits the remembered-users text, a list of "|name:field," entries with the newest
 * first. A field is either "*", meaning no saved password, or the password encrypted under the
 * caller's key. The editing functions return a new text and leave storing it to the caller.
 */
#include "records/RememberedUsers.h"

#include "foundation/DeploySettings.h"
#include "foundation/GbkCodec.h"
#include "foundation/StringCipher.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

}  // namespace

std::string SavedPwdKey() { return DeploySetting("SavedPwdKey", kShippedSavedPwdKey); }
std::string DefaultPwd() { return DeploySetting("DefaultPwd", kShippedDefaultPwd); }

// Splits at commas and looks at no more than kMaxRememberedUsers pieces, blank ones included.
// "|ann:*,|bob:*," gives the names ann and bob, both with field "*". The kept pieces are also
// joined again, each with a closing comma, as the rewritten list.
RememberedUsers ReadRememberedUsers(std::string_view users) {
  RememberedUsers result;
  size_t pos = 0;
  for (size_t index = 0; index < kMaxRememberedUsers && pos < users.size(); ++index) {
    size_t comma = users.find(',', pos);
    std::string_view piece =
        users.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    pos = comma == std::string_view::npos ? users.size() : comma + 1;
    piece = TrimRightBlanks(piece);
    if (piece.empty()) continue;
    RememberedEntry entry;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      // The first character is the "|" marker and is dropped; the piece is not empty here, so
      // substr(1) is valid. Without a colon the field stays empty.
      entry.name = std::string(piece.substr(1));
    } else {
      entry.name = std::string(piece.substr(1, colon - 1));
      entry.field = std::string(piece.substr(colon + 1));
    }
    result.entries.push_back(std::move(entry));
    result.rewritten.append(piece);
    result.rewritten += ',';
  }
  return result;
}

std::optional<std::string> RememberedField(std::string_view users, std::string_view name) {
  // The leading "|" and the closing ":" make the whole name match, so "bob" does not find
  // "|jbob:".
  std::string marker = "|" + std::string(name) + ":";
  size_t at = users.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  size_t begin = at + marker.size();
  size_t end = users.find(',', begin);
  return std::string(
      users.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::optional<std::string> FieldPassword(std::string_view field, std::string_view key) {
  if (field == "*") return std::nullopt;
  // The cipher works on GBK bytes, so the key is converted before decryption and the result after
  // it.
  return GbkToUtf8(DecryptText(field, Utf8ToGbk(key)));
}

std::string RememberUser(std::string_view users, std::string_view name, std::string_view password,
                         bool savePassword, std::string_view key) {
  // These characters separate entries and fields, so a name containing one would break the list.
  // Such a name, or an empty one, leaves the list unchanged.
  if (name.empty() || name.find_first_of("|:,") != std::string_view::npos) return std::string(users);
  std::string rest(users);
  std::string marker = "|" + std::string(name) + ":";
  size_t at = rest.find(marker);
  if (at != std::string::npos) {
    size_t comma = rest.find(',', at);
    // Removes the old entry with its comma, so the user moves to the front instead of appearing
    // twice. Remembering bob without a password turns "|ann:*,|bob:*," into "|bob:*,|ann:*,".
    rest.erase(at, comma == std::string::npos ? std::string::npos : comma - at + 1);
  }
  std::string field = savePassword ? EncryptText(Utf8ToGbk(password), Utf8ToGbk(key)) : "*";
  std::string updated = marker + field + "," + rest;
  // Keep the first kMaxRememberedUsers entries.
  size_t pos = 0;
  for (size_t kept = 0; kept < kMaxRememberedUsers; ++kept) {
    size_t comma = updated.find(',', pos);
    if (comma == std::string::npos) return updated;
    pos = comma + 1;
  }
  // pos is just past the last kept entry's comma, so the oldest entries fall off the end.
  updated.erase(pos);
  return updated;
}

std::string RememberChangedPassword(std::string_view users, std::string_view name,
                                    std::string_view newPassword, std::string_view key) {
  std::string updated(users);
  const std::string marker = "|" + std::string(name) + ":";
  const size_t at = updated.find(marker);
  if (name.empty() || at == std::string::npos) return updated;
  const size_t field = at + marker.size();
  const size_t comma = updated.find(',', field);
  const size_t length = (comma == std::string::npos ? updated.size() : comma) - field;
  // A user who chose not to save the password keeps "*"; a password change must not start saving
  // it.
  if (updated.compare(field, length, "*") == 0) return updated;
  // Replaces the field in place, so the order of the entries stays the same, unlike in
  // RememberUser.
  updated.replace(field, length, EncryptText(Utf8ToGbk(newPassword), Utf8ToGbk(key)));
  return updated;
}

}  // namespace corvane
