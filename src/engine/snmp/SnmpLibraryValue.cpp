/*
 * Turns one net-snmp variable binding into an SnmpBinding that owns its data. The name becomes OID
 * text, and the type selects which member of the library's value union is read, after checks for
 * null and length. A value that fails its check, or whose type has no case, gets just its syntax
 * code.
 */
#include "engine/snmp/SnmpLibraryValue.h"

#include <algorithm>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

namespace corvane {

SnmpBinding SnmpBindingOf(const netsnmp_variable_list& var) {
  SnmpBinding b;
  std::vector<uint32_t> name;
  if (var.name)
    for (size_t i = 0; i < std::min<size_t>(var.name_length, kSnmpOidMaxLength); ++i)
      name.push_back(static_cast<uint32_t>(var.name[i]));
  b.oid = OidText(name, kSnmpBindingOidMax);
  SnmpValue& v = b.value;
  v.syntax = var.type;
  switch (var.type) {
    case ASN_INTEGER:
      if (var.val.integer && var.val_len >= sizeof(long)) v.integer = *var.val.integer;
      break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      // Masking gives the unsigned 32-bit value: a stored -1 becomes 4294967295.
      if (var.val.integer && var.val_len >= sizeof(long))
        v.integer = static_cast<int64_t>(static_cast<unsigned long>(*var.val.integer) & 0xFFFFFFFFul);
      break;
    case ASN_COUNTER64:
      // A high half of 1 and a low half of 5 give 4294967301; values from 2^63 up come out
      // negative.
      if (var.val.counter64 && var.val_len >= sizeof(counter64))
        v.integer =
            static_cast<int64_t>((static_cast<uint64_t>(var.val.counter64->high & 0xFFFFFFFFul) << 32) |
                                 (var.val.counter64->low & 0xFFFFFFFFul));
      break;
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
    case ASN_NSAP:
    case ASN_IPADDRESS:
      if (var.val.string)
        v.octets.assign(reinterpret_cast<const char*>(var.val.string),
                        std::min(var.val_len, kSnmpOctetsKept));
      break;
    case ASN_OBJECT_ID:
      if (var.val.objid) {
        // val_len is in bytes: 80 bytes of 8-byte parts make 10.
        const size_t n = std::min(var.val_len / sizeof(oid), kSnmpOidMaxLength);
        for (size_t i = 0; i < n; ++i) v.oid.push_back(static_cast<uint32_t>(var.val.objid[i]));
      }
      break;
    default:
      break;
  }
  return b;
}

}  // namespace corvane
