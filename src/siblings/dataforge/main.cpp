// Dataforge: the database settings of the suite (Meshboard's 数据库设置).
#include <QApplication>
#include <thread>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "siblings/common/ui/SiblingStart.h"
#include "siblings/dataforge/ui/DataforgeWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::SetUiThread(std::this_thread::get_id());
  corvane::AppSettings settings(corvane::ProgramFolder());
  const corvane::siblings::SiblingStart start = corvane::siblings::StartSibling(settings);
  int code = 0;
  {
    corvane::dataforge::DataforgeWindow window(settings, start.hasAccounts);
    window.show();
    code = QApplication::exec();
  }
  return code;
}
