// net-snmp, loaded on first use by its soname instead of linked: a program
// run that never speaks SNMP (mbtool check, trace, map ...) does not pay for
// loading it and the TLS libraries it brings, which was about a third of
// such a run's start. The session layer is the only caller.
//
// Threads: NetSnmp() loads once (std::call_once) and may be called from any
// thread; the table it returns is never changed afterwards.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <string>

namespace corvane {

// The functions of net-snmp the session layer calls, with their own names.
struct NetSnmpLibrary {
  decltype(&::init_snmp) init_snmp;
  decltype(&::netsnmp_ds_set_boolean) netsnmp_ds_set_boolean;
  decltype(&::netsnmp_ds_set_int) netsnmp_ds_set_int;
  decltype(&::netsnmp_set_mib_directory) netsnmp_set_mib_directory;
  decltype(&::snmp_add_null_var) snmp_add_null_var;
  decltype(&::snmp_clone_pdu) snmp_clone_pdu;
  decltype(&::snmp_free_pdu) snmp_free_pdu;
  decltype(&::snmp_pdu_add_variable) snmp_pdu_add_variable;
  decltype(&::snmp_pdu_create) snmp_pdu_create;
  decltype(&::snmp_sess_async_send) snmp_sess_async_send;
  decltype(&::snmp_sess_close) snmp_sess_close;
  decltype(&::snmp_sess_error) snmp_sess_error;
  decltype(&::snmp_sess_init) snmp_sess_init;
  decltype(&::snmp_sess_open) snmp_sess_open;
  decltype(&::snmp_sess_read) snmp_sess_read;
  decltype(&::snmp_sess_select_info) snmp_sess_select_info;
  decltype(&::snmp_sess_session) snmp_sess_session;
  decltype(&::snmp_sess_timeout) snmp_sess_timeout;
  int* snmp_errno;  // the library's last error outside a session
};

// The loaded library, or nullptr when it cannot be loaded or lacks one of
// the functions (NetSnmpLoadError says why).
const NetSnmpLibrary* NetSnmp();
std::string NetSnmpLoadError();

}  // namespace corvane
