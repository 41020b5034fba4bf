// Datawarden: record management (Meshboard's 记录管理).
#include <QApplication>

#include "foundation/AppSettings.h"
#include "foundation/ProgramFolder.h"
#include "foundation/ui/QtTranslations.h"
#include "siblings/common/ui/SiblingStart.h"
#include "siblings/datawarden/ui/DatawardenWindow.h"

// QApplication comes first because translations and widgets need it. `settings` is a local of main
// because the window keeps a reference to it and must not outlive it; the lambda builds the window
// from the connection string it is handed.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::LoadQtTranslations();  // Qt's own buttons and file dialogs
  corvane::AppSettings settings(corvane::ProgramFolder());
  return corvane::siblings::RunSiblingWindow(settings, [&](const corvane::siblings::SiblingStart& start) {
    return std::make_unique<corvane::datawarden::DatawardenWindow>(settings, start.connectionString);
  });
}
