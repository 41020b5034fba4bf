// Quillet: the SMS records of the suite (Meshboard's 短信记录).
#include <QApplication>
#include <thread>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "siblings/common/ui/SiblingStart.h"
#include "siblings/quillet/ui/QuilletWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::SetUiThread(std::this_thread::get_id());
  corvane::AppSettings settings(corvane::ProgramFolder());
  const corvane::siblings::SiblingStart start = corvane::siblings::StartSibling(settings);
  int code = 0;
  {
    // The inner block destroys the window, and the database connection it owns, before main
    // returns its code. The window keeps a reference to settings, so settings must be declared
    // first and outlive it.
    corvane::quillet::QuilletWindow window(settings, start.connectionString);
    window.show();
    code = QApplication::exec();
  }
  return code;
}
