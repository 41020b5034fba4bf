// The modem library Gannet, bound at run time: dlopen from the host folder
// (or an absolute path), then the six entry points by their plain names,
// each of which may be missing. A missing one is simply not called.
//
// Threads: Load and Unload on the host's thread while nothing else calls
// in (CDataProcess::Stop joins its scheduler first). The call wrappers may
// be called from any thread the entry point's own contract allows.
#pragma once

#include <string>

#include "modem/GannetApi.h"

namespace corvane::kestrel {

class GannetBinding {
 public:
  GannetBinding() = default;
  ~GannetBinding();
  GannetBinding(const GannetBinding&) = delete;
  GannetBinding& operator=(const GannetBinding&) = delete;

  // Loads `name` ("Gannet.dll" means libgannet.so in `folder`). False with
  // `error` set to dlerror's text when the file cannot be loaded.
  bool Load(const std::string& name, const std::string& folder, std::string* error);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }

  using IniSmsFn = int (*)(SmsResultProc, SmsReceiveProc, unsigned long);
  using CloseSmsFn = void (*)();
  using SendSmsFn = int (*)(std::string, std::string, int);
  using SetSmsFn = void (*)();
  using RunSmsAtFn = void (*)(std::string, char*);
  using GetSmscFn = void (*)(char*);

  IniSmsFn iniSms = nullptr;
  CloseSmsFn closeSms = nullptr;
  SendSmsFn sendSms = nullptr;
  SetSmsFn setSms = nullptr;
  RunSmsAtFn runSmsAt = nullptr;
  GetSmscFn getSmsc = nullptr;

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace corvane::kestrel
