#include "notify/KestrelService.h"

#include "foundation/ProgramFolder.h"
#include "notify/KestrelLog.h"

namespace corvane::kestrel {
namespace {

NotifySettings LoadAndSetUpLog() {
  // The host folder: CORVANE_HOME, else the folder of the executable that
  // loaded us (the program folder rule of the suite).
  NotifySettings settings = LoadNotifySettings(ProgramFolder());
  SetUpMsgX(settings.debug, settings.write, settings.logLevel, settings.logFileMaxSize, settings.logFolder);
  LogLineWith(1, __LINE__, settings.hostFolder, "Path: ");
  return settings;
}

}  // namespace

CDataProcess& TheService() {
  static CDataProcess service(LoadAndSetUpLog());
  return service;
}

}  // namespace corvane::kestrel
