// The connection string composed from the DB keys of Config.ini, on any
// key values: never a crash, and the masked text (what logs and messages
// show) never holds the password that PWD or the deployment default gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/ConnectionString.h"

using namespace corvane;

namespace {

// The parts of the input: DSN \0 DBQ \0 PWD.
std::string_view Part(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  DbKeys keys;
  keys.DSN = std::string(Part(rest));
  keys.DBQ = std::string(Part(rest));
  keys.PWD = std::string(Part(rest));
  const std::string secret = "Qx9DefaultPw";
  const std::string composed = ComposeConnectionString(keys, "/srv/corvane/", [&] { return secret; });
  (void)ConnectionAttribute(composed, "Database");
  (void)ConnectionAttribute(composed, "DBQ");
  const std::string masked = MaskPassword(composed);
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find(secret) == std::string::npos && masked.find(secret) != std::string::npos) __builtin_trap();
  return 0;
}
