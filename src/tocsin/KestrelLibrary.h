// The notification library Kestrel, loaded at run time by file name.
//
// Threads: Load and Unload are called by the thread of AlarmCreate and
// AlarmClose while no alarm worker runs; Send is called by the alarm worker
// thread only, Options by the UI thread. The library itself serialises
// nothing, so the module never calls Send from two threads at once.
#pragma once

#include <string>

namespace corvane::tocsin {

// Where the library named `name` lives: an absolute path is kept; a name
// ending in ".dll" (any case) becomes "lib<base in lower case>.so"; a
// relative name is looked up in `folder`, then in the installation's own
// library folder (PluginLibraryPath), never on the search path.
std::string KestrelLibraryPath(const std::string& name, const std::string& folder);

class KestrelLibrary {
 public:
  KestrelLibrary() = default;
  ~KestrelLibrary();
  KestrelLibrary(const KestrelLibrary&) = delete;
  KestrelLibrary& operator=(const KestrelLibrary&) = delete;

  // Loads the library and calls OnCreate; on failure logs once and returns
  // false (alarms then work without SMS and mail).
  bool Load(const std::string& name, const std::string& folder);
  // OnClose and unload; nothing when not loaded.
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  // OnSend with the GBK notification text; false when not loaded.
  bool Send(const std::string& gbkText, int type);
  bool HasOptions() const { return onOptions_ != nullptr; }
  void Options();

 private:
  void* handle_ = nullptr;
  bool (*onCreate_)(const char*) = nullptr;
  void (*onClose_)() = nullptr;
  bool (*onSend_)(const char*, int) = nullptr;
  void (*onOptions_)() = nullptr;
};

}  // namespace corvane::tocsin
