#include "engine/snmp/NetSnmpLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace corvane {
namespace {

struct Loaded {
  NetSnmpLibrary table{};
  bool ok = false;
  std::string error;
};

template <typename T>
bool Take(void* handle, const char* name, T& into, std::string& error) {
  into = reinterpret_cast<T>(dlsym(handle, name));
  if (!into && error.empty()) error = std::string(CORVANE_NETSNMP_SONAME " has no ") + name;
  return into != nullptr;
}

const Loaded& Load() {
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    // A system library by its soname: the dynamic loader's usual search, as
    // for a linked library. Never unloaded.
    void* handle = dlopen(CORVANE_NETSNMP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      loaded.error = why ? why : CORVANE_NETSNMP_SONAME " cannot be loaded";
      return;
    }
    NetSnmpLibrary& t = loaded.table;
    std::string& e = loaded.error;
    bool ok = true;
#define CORVANE_TAKE(name) ok = Take(handle, #name, t.name, e) && ok
    CORVANE_TAKE(init_snmp);
    CORVANE_TAKE(netsnmp_ds_set_boolean);
    CORVANE_TAKE(netsnmp_ds_set_int);
    CORVANE_TAKE(netsnmp_set_mib_directory);
    CORVANE_TAKE(snmp_add_null_var);
    CORVANE_TAKE(snmp_clone_pdu);
    CORVANE_TAKE(snmp_free_pdu);
    CORVANE_TAKE(snmp_pdu_add_variable);
    CORVANE_TAKE(snmp_pdu_create);
    CORVANE_TAKE(snmp_sess_async_send);
    CORVANE_TAKE(snmp_sess_close);
    CORVANE_TAKE(snmp_sess_error);
    CORVANE_TAKE(snmp_sess_init);
    CORVANE_TAKE(snmp_sess_open);
    CORVANE_TAKE(snmp_sess_read);
    CORVANE_TAKE(snmp_sess_select_info);
    CORVANE_TAKE(snmp_sess_session);
    CORVANE_TAKE(snmp_sess_timeout);
    CORVANE_TAKE(snmp_errno);
#undef CORVANE_TAKE
    loaded.ok = ok;
  });
  return loaded;
}

}  // namespace

const NetSnmpLibrary* NetSnmp() { return Load().ok ? &Load().table : nullptr; }

std::string NetSnmpLoadError() { return Load().error; }

}  // namespace corvane
