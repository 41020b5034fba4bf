// Icon-list reader on arbitrary bytes: no crash, and every name is longer
// than one byte with no blank at either end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/IconList.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& name : ParseIconList(bytes)) {
    if (name.size() < 2) __builtin_trap();
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '\r') __builtin_trap();
  }
  return 0;
}
