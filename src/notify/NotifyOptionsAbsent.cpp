/*
 * Answers a request for the settings dialog with one logged warning.
 */
#include "notify/DataProcess.h"
#include "notify/KestrelLog.h"
#include "notify/NotifyOptions.h"

namespace corvane::kestrel {

void ShowOptions(CDataProcess&) { KLOG_WARNING("通知接口设置对话框不可用 (无界面的构建)"); }

}  // namespace corvane::kestrel
