// The remembered-users setting and the connection-text masking on arbitrary
// bytes: no crash, at most four entries, and a masked text never shows a
// password value that stood after "PWD=".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/ConnectionString.h"
#include "records/RememberedUsers.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RememberedUsers users = ReadRememberedUsers(bytes);
  if (users.entries.size() > kMaxRememberedUsers) __builtin_trap();
  for (const RememberedEntry& e : users.entries) RememberedField(users.rewritten, e.name);
  RememberedField(bytes, bytes.substr(0, size / 2));

  std::string secret = "Zq7secretXy";
  if (bytes.find(secret) != std::string_view::npos) return 0;  // the input shows it itself
  std::string text = std::string(bytes) + ";PWD=" + secret + ";";
  if (MaskPassword(text).find(secret) != std::string::npos) __builtin_trap();
  return 0;
}
