// Profile-file reader and in-memory writer on arbitrary bytes: no crash, and
// the write invariants hold whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ProfileFile.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ProfileFile p = ProfileFile::Parse(bytes);
  size_t buffer = size % 1030;
  for (const std::string& section : p.SectionNames()) {
    for (const std::string& key : p.KeyNames(section)) {
      (void)p.GetString(section, key, "def", buffer);
      (void)p.GetInt(section, key, -1);
    }
  }
  (void)p.GetString("Meshboard", "HelpFile", "x");

  // No writes: the same bytes. One write: it reads back, and a second
  // identical write changes nothing.
  if (ApplyProfileWrites(bytes, {}) != bytes) __builtin_trap();
  std::string once = ApplyProfileWrites(bytes, {{"Meshboard", "IconNum", "48"}, {"Log", "LogPath", "日志/"}});
  ProfileFile q = ProfileFile::Parse(once);
  if (q.GetInt("meshboard", "iconnum", 0) != 48) __builtin_trap();
  if (ApplyProfileWrites(once, {{"Meshboard", "IconNum", "48"}}) != once) __builtin_trap();
  (void)RemoveProfileKey(once, "Meshboard", "IconNum");
  return 0;
}
