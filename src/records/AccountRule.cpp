/*
 * Trims typed account text and checks new names, returning the first problem found as text or
 * nullopt for a usable name.
 */
#include "records/AccountRule.h"

#include "foundation/TextUtil.h"

namespace corvane {

std::string AccountText(std::string_view typed) { return std::string(TrimBlanks(typed)); }

std::optional<std::string> AccountNameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name != TrimBlanks(name)) return "the name begins or ends with a blank";
  size_t characters = 0;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
    if (c == '|' || c == ':' || c == ',') return "the name holds '|', ':' or ','";
    if ((c & 0xC0) != 0x80) ++characters;  // UTF-8: count lead bytes
  }
  // The limit counts characters, not bytes: 64 three-byte characters take 192 bytes and still
  // pass.
  if (characters > kMaxAccountNameChars)
    return "the name is longer than " + std::to_string(kMaxAccountNameChars) + " characters";
  return std::nullopt;
}

}  // namespace corvane
