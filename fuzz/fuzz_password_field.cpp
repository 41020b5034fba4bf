// The remembered-password field of the Users setting: deciphering any field
// under any key never crashes, and a password (text GBK can hold) remembered
// under a key is the one read back under that key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/GbkCodec.h"
#include "records/RememberedUsers.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // key \0 field \0 password: each part may be anything.
  const size_t a = bytes.find('\0');
  const std::string_view key = bytes.substr(0, a);
  const std::string_view rest = a == std::string_view::npos ? std::string_view() : bytes.substr(a + 1);
  const size_t b = rest.find('\0');
  const std::string_view field = rest.substr(0, b);
  const std::string_view password = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);

  (void)FieldPassword(field, key);
  (void)FieldPassword(bytes, key);

  // A password is text that GBK can hold (what the login dialog passes).
  // The stored form pads with blanks, so trailing blanks do not come back.
  if (!password.empty() && std::string_view(" \t\r\n\v\f").find(password.back()) != std::string_view::npos) return 0;
  bool lossy = false;
  const std::string gbk = corvane::Utf8ToGbk(password, &lossy);
  if (lossy || password.find('\0') != std::string_view::npos || corvane::GbkToUtf8(gbk) != password) return 0;
  const std::string users = RememberUser("|old:*,", "admin", password, true, key);
  const std::optional<std::string> stored = RememberedField(users, "admin");
  if (!stored) __builtin_trap();
  const std::optional<std::string> back = FieldPassword(*stored, key);
  if (!back || *back != password) __builtin_trap();
  return 0;
}
