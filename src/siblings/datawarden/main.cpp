// Datawarden: record management (Meshboard's 记录管理).
#include <QApplication>
#include <thread>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "siblings/common/ui/SiblingStart.h"
#include "siblings/datawarden/ui/DatawardenWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::SetUiThread(std::this_thread::get_id());
  corvane::AppSettings settings(corvane::ProgramFolder());
  const corvane::siblings::SiblingStart start = corvane::siblings::StartSibling(settings);
  int code = 0;
  {
    corvane::datawarden::DatawardenWindow window(settings, start.connectionString);
    window.show();
    code = QApplication::exec();
  }
  return code;
}
