/*
 * Loads the modem library and looks up its entry points, leaving a null pointer for each one not
 * found; callers test the pointer before calling.
 */
#include "notify/GannetBinding.h"

#include <dlfcn.h>

#include "tocsin/KestrelLibrary.h"

namespace corvane::kestrel {

GannetBinding::~GannetBinding() { Unload(); }

bool GannetBinding::Load(const std::string& name, const std::string& folder, std::string* error) {
  Unload();
  // The same rule by which the alarm module finds Kestrel: the host folder
  // only, never the search path.
  path_ = tocsin::KestrelLibraryPath(name, folder);
  // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the load
  // instead of a later call.
  void* handle = path_.empty() ? nullptr : dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = path_.empty() ? "empty name" : dlerror();
    if (error) *error = why ? why : "";
    return false;
  }
  handle_ = handle;
  iniSms = reinterpret_cast<IniSmsFn>(dlsym(handle, "IniSms"));
  closeSms = reinterpret_cast<CloseSmsFn>(dlsym(handle, "CloseSms"));
  sendSms = reinterpret_cast<SendSmsFn>(dlsym(handle, "SendSms"));
  setSms = reinterpret_cast<SetSmsFn>(dlsym(handle, "SetSms"));
  runSmsAt = reinterpret_cast<RunSmsAtFn>(dlsym(handle, "RunSmsAT"));
  getSmsc = reinterpret_cast<GetSmscFn>(dlsym(handle, "GetSmsc"));
  return true;
}

void GannetBinding::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  // After dlclose these addresses may be unmapped, so they are cleared for the callers' null tests
  // to hold.
  iniSms = nullptr;
  closeSms = nullptr;
  sendSms = nullptr;
  setSms = nullptr;
  runSmsAt = nullptr;
  getSmsc = nullptr;
}

}  // namespace corvane::kestrel
