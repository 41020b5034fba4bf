// OnOptions in the full build: the settings dialog, modal on the host's Qt
// thread. Without a Qt application on this thread there is nothing to show.
#include <QApplication>
#include <QThread>

#include "notify/DataProcess.h"
#include "notify/KestrelLog.h"
#include "notify/NotifyOptions.h"
#include "notify/ui/NotifyDialogs.h"

namespace corvane::kestrel {

void ShowOptions(CDataProcess& service) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    KLOG_WARNING("通知接口设置对话框需要图形界面");
    return;
  }
  NotifyOptionsDialog dialog(service);
  dialog.exec();
}

}  // namespace corvane::kestrel
