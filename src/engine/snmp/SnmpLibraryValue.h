// The layer's view of net-snmp's variable bindings: a binding's name and
// value as SnmpBinding, reading no byte beyond what the library holds
// (lengths are checked, long values cut).
//
// Threads: pure functions; safe from any thread.
#pragma once

#include "engine/snmp/SnmpValue.h"

struct variable_list;

namespace corvane {

// At most this many octets of a string value are kept; the texts use 255.
inline constexpr size_t kSnmpOctetsKept = 1024;

SnmpBinding SnmpBindingOf(const ::variable_list& var);

}  // namespace corvane
