// histora: the record viewer. With --batch it runs one listing, report or
// statistic without a dialog and prints the page path; otherwise it shows
// the query dialog.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ProgramFolder.h"
#include "records/OdbcConnection.h"
#include "records/ResultDb.h"
#include "viewer/BatchRun.h"
#include "viewer/ViewerSettings.h"
#include "viewer/chart/ChartPicture.h"
#ifdef CORVANE_HAS_VIEWER_UI
#include "viewer/ui/ViewerApp.h"
#endif

namespace {

using namespace corvane;
using namespace corvane::histora;

// Runs one request without a dialog and returns the exit code: 0 for a written page, 1 when none
// was written, 2 for bad arguments.
int Batch(int argc, char** argv, const std::vector<std::string>& args) {
  BatchRequest request;
  std::string error;
  if (!ParseBatch(args, &request, &error)) {
    std::fprintf(stderr, "histora: %s\n", error.c_str());
    return 2;
  }
  // Fonts for the charts without a display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The platform variable must be set before this, because Qt chooses its platform while
  // constructing the application. The object lives to the end of the function, as chart drawing
  // needs its fonts.
  QGuiApplication app(argc, argv);
  // Has to precede ProgramFolder(), whose result locates the settings, the templates and the
  // database.
  if (!request.folder.empty()) SetProgramFolder(request.folder);
  const std::string folder = ProgramFolder();
  ViewerSettings settings = LoadViewerSettings(folder);
  OdbcConnection connection;
  // A failed open is reported but does not end the run; the context then counts as not connected.
  if (!OpenDatabase(connection, ViewerConnectionString(settings, folder)))
    std::fprintf(stderr, "histora: 打开数据库失败!\n");
  ViewerContext context;
  context.db = &connection;
  context.dialect = StatementDialect(connection.dialect(), settings.db.DSN);
  context.templateFolder = folder;
  // Page names are appended directly, so "pages" becomes "pages/"; back() requires a non-empty
  // out.
  context.outFolder = request.out.back() == '/' ? request.out : request.out + "/";
  context.drawChart = DrawChart;
  RunOutcome outcome = RunBatch(context, request);
  // Notices and errors go to stderr, leaving only the page path on stdout for a calling script.
  if (!outcome.notice.empty()) std::fprintf(stderr, "%s\n", outcome.notice.c_str());
  if (!outcome.pageWritten) {
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return 1;
  }
  std::printf("%s\n", outcome.pagePath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (IsBatch(args)) return Batch(argc, argv, args);
#ifdef CORVANE_HAS_VIEWER_UI
  return RunViewerDialog(argc, argv);
#else
  std::fprintf(stderr, "histora: this build has no dialog; use --batch\n");
  return 2;
#endif
}
