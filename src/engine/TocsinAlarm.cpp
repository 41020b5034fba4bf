#include "engine/TocsinAlarm.h"

#include <dlfcn.h>
#include <unistd.h>

#include "foundation/GbkCodec.h"
#include "foundation/Installation.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"

namespace corvane {

TocsinAlarm::~TocsinAlarm() {
  // Runs before dlclose, because the function's code lives in the library.
  if (close_) close_();
  if (library_) dlclose(library_);
}

bool TocsinAlarm::Open(const std::string& programFolder, const std::string& kestrelFile) {
  // The program folder, the programs' own (the build tree), the installed library folder.
  for (const std::string& folder : {programFolder, ExecutableFolder(), InstalledLibraryFolderOf(ExecutableFolder(), geteuid())}) {
    if (folder.empty()) continue;
    std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "libtocsin.so";
    if (access(path.c_str(), R_OK) != 0) continue;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_) break;
    MB_ERROR(true, "加载告警模块失败: %s", dlerror());
  }
  if (!library_) {
    MB_ERROR(true, "找不到告警模块 libtocsin.so: 告警只写入日志");
    return false;
  }
  auto create = reinterpret_cast<AlarmCreateFn>(dlsym(library_, "AlarmCreate"));
  close_ = reinterpret_cast<AlarmCloseFn>(dlsym(library_, "AlarmClose"));
  alarm_ = reinterpret_cast<AlarmFn>(dlsym(library_, "Alarm"));
  if (!create || !close_ || !alarm_) {
    MB_ERROR(true, "告警模块缺少导出函数");
    close_ = nullptr;
    alarm_ = nullptr;
    dlclose(library_);
    library_ = nullptr;
    return false;
  }
  create(0, Utf8ToGbk(kestrelFile).c_str(), Utf8ToGbk(programFolder).c_str());
  return true;
}

void TocsinAlarm::Alarm(const AlarmCall& call) {
  MB_INFO(false, "%s", call.text.c_str());
  if (!alarm_) return;
  auto gbk = [](const std::optional<std::string>& text) { return text ? Utf8ToGbk(*text) : std::string(); };
  // Named strings, because the call below gets pointers into them. An absent text becomes a null
  // pointer, while a present but empty one stays an empty string.
  const std::string map = gbk(call.mapName), sms = gbk(call.smsAddresses), mail = gbk(call.mailAddresses);
  alarm_(Utf8ToGbk(call.text).c_str(), Utf8ToGbk(call.soundFile).c_str(), Utf8ToGbk(call.title).c_str(),
         call.reserved, call.mapName ? map.c_str() : nullptr, call.smsAddresses ? sms.c_str() : nullptr,
         call.mailAddresses ? mail.c_str() : nullptr, call.channels, call.playTimes);
}

}  // namespace corvane
