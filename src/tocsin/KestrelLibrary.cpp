/*
 * Resolves a configured library name to a path, opens it with dlopen and keeps its entry points as
 * function pointers. Load starts with Unload, so one object holds at most one library. Send and
 * Options test only their own pointer, which is null both when nothing is loaded and when the
 * library lacks that symbol.
 */
#include "tocsin/KestrelLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "foundation/Installation.h"
#include "foundation/Log.h"

namespace corvane::tocsin {

namespace {

bool EndsWithDll(const std::string& name) {
  // Without this check, size() - 4 would wrap for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".dll";
}

}  // namespace

std::string KestrelLibraryPath(const std::string& name, const std::string& folder) {
  if (name.empty()) return {};
  if (name.front() == '/') return name;
  std::string file = name;
  std::replace(file.begin(), file.end(), '\\', '/');
  // A relative name loses its directories: "plugins\Kestrel.DLL" becomes "Kestrel.DLL", then
  // "libkestrel.so".
  if (auto slash = file.rfind('/'); slash != std::string::npos) file = file.substr(slash + 1);
  if (EndsWithDll(file)) {
    std::string base = file.substr(0, file.size() - 4);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
    file = "lib" + base + ".so";
  }
  return PluginLibraryPath(file, folder);
}

KestrelLibrary::~KestrelLibrary() { Unload(); }

bool KestrelLibrary::Load(const std::string& name, const std::string& folder) {
  Unload();
  const std::string path = KestrelLibraryPath(name, folder);
  if (path.empty()) {
    MB_WARNING(false, "Tocsin: 未设置通知接口库, 短信和邮件告警不可用");
    return false;
  }
  // RTLD_LOCAL: Kestrel's symbols never interpose on the host's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears the message as it returns it, so it is read once and kept.
    const char* why = dlerror();
    MB_WARNING(false, "Tocsin: 加载通知接口库失败: %s (%s), 短信和邮件告警不可用", path.c_str(),
               why ? why : "");
    return false;
  }
  handle_ = handle;
  onCreate_ = reinterpret_cast<bool (*)(const char*)>(dlsym(handle, "OnCreate"));
  onClose_ = reinterpret_cast<void (*)()>(dlsym(handle, "OnClose"));
  onSend_ = reinterpret_cast<bool (*)(const char*, int)>(dlsym(handle, "OnSend"));
  onOptions_ = reinterpret_cast<void (*)()>(dlsym(handle, "OnOptions"));
  if (onSend_ == nullptr) MB_WARNING(false, "Tocsin: 通知接口库 %s 没有 OnSend", path.c_str());
  MB_INFO(false, "Tocsin: 加载通知接口库: %s", path.c_str());
  // A false result is only logged: the handle and pointers stay set, and Load still returns true.
  if (onCreate_ != nullptr && !onCreate_(nullptr)) {
    MB_INFO(false, "Tocsin: 通知接口库 OnCreate 返回失败 (短信猫未打开), 邮件仍可发送");
  }
  return true;
}

void KestrelLibrary::Unload() {
  if (handle_ == nullptr) return;
  // OnClose is code inside the library, so it must run before dlclose; afterwards every pointer
  // would dangle and is cleared.
  if (onClose_ != nullptr) onClose_();
  dlclose(handle_);
  handle_ = nullptr;
  onCreate_ = nullptr;
  onClose_ = nullptr;
  onSend_ = nullptr;
  onOptions_ = nullptr;
}

bool KestrelLibrary::Send(const std::string& gbkText, int type) {
  if (onSend_ == nullptr) return false;
  return onSend_(gbkText.c_str(), type);
}

void KestrelLibrary::Options() {
  if (onOptions_ != nullptr) onOptions_();
}

}  // namespace corvane::tocsin
