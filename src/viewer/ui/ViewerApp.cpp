#include "viewer/ui/ViewerApp.h"

#include <QApplication>
#include <string>

#include "foundation/ProgramFolder.h"
#include "foundation/ui/QtTranslations.h"
#include "viewer/ui/QueryDialog.h"

namespace corvane::histora {

int RunViewerDialog(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::LoadQtTranslations();  // Qt's own buttons and file dialogs
  const std::string folder = ProgramFolder();
  ViewerSettings settings = LoadViewerSettings(folder);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
  {
    QueryDialog dialog(settings, folder, ParseCommandLine(commandLine));
    dialog.Initialise();
    dialog.exec();
  }  // the dialog takes the working times into the settings as it goes
  SaveViewerSettings(settings, folder);
  return 0;
}

}  // namespace corvane::histora
