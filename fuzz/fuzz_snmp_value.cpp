// SNMP value texts on arbitrary bindings: a binding as net-snmp hands it
// over (any syntax, any value length, any name) through the layer's
// conversion into both tables' texts and the up-time text. No read beyond
// the value, texts within their limits and valid UTF-8; dotted OID texts
// read back as they were written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include "engine/snmp/SnmpLibraryValue.h"
#include "engine/snmp/SnmpValue.h"

using namespace corvane;

namespace {

bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t type = data[0];
  const size_t nameParts = data[1] % 200;  // beyond the 128 the layer keeps
  data += 2;
  size -= 2;
  // The name from the first bytes, the value from the rest, each in a
  // buffer of exactly its length so that ASan sees any read beyond it.
  std::vector<oid> name(nameParts);
  for (size_t i = 0; i < nameParts; ++i) name[i] = i < size ? data[i] * 1000003u : i;
  const size_t skip = std::min(size, nameParts);
  std::vector<u_char> value(data + skip, data + size);

  netsnmp_variable_list var;
  std::memset(&var, 0, sizeof var);
  var.type = type;
  var.name = name.empty() ? nullptr : name.data();
  var.name_length = name.size();
  var.val.string = value.empty() ? nullptr : value.data();
  var.val_len = value.size();

  const SnmpBinding b = SnmpBindingOf(var);
  if (b.oid.size() > kSnmpBindingOidMax) __builtin_trap();
  for (SnmpTextStyle style : {SnmpTextStyle::kMonitor, SnmpTextStyle::kBrowser}) {
    const std::optional<std::string> text = SnmpValueText(b.value, style);
    if (!text) continue;
    if (!ValidUtf8(*text) || text->size() > kSnmpValueTextMax * 3) __builtin_trap();
    if (b.value.syntax == kSnmpObjectId && text->size() > 29) __builtin_trap();
    if (auto up = SnmpUpTimeText(*text); up && !ValidUtf8(*up)) __builtin_trap();
    (void)LeadingNumber(*text);
  }
  if (b.value.oid.size() >= 2) {
    const std::string dotted = OidText(b.value.oid);
    auto parsed = ParseOidText(dotted);
    if (!parsed || *parsed != b.value.oid) __builtin_trap();
  }
  return 0;
}
