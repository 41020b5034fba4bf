// Dataforge: the database settings of the suite (Meshboard's 数据库设置).
#include <QApplication>

#include "foundation/AppSettings.h"
#include "foundation/ProgramFolder.h"
#include "foundation/ui/QtTranslations.h"
#include "siblings/common/ui/SiblingStart.h"
#include "siblings/dataforge/ui/DataforgeWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::LoadQtTranslations();  // Qt's own buttons and file dialogs
  corvane::AppSettings settings(corvane::ProgramFolder());
  return corvane::siblings::RunSiblingWindow(settings, [&](const corvane::siblings::SiblingStart& start) {
    return std::make_unique<corvane::dataforge::DataforgeWindow>(settings, start.hasAccounts);
  });
}
