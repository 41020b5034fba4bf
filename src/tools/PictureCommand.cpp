// mbtool-picture picture MAP.mbd OUT.bmp [--folder DIR]: the "另存为图片"
// picture of a map without a window, for wall displays and scripts. It is a
// program of its own, the only one of mbtool's that loads Qt: "mbtool map
// picture" starts it in its place (cmd_map_picture.cpp), so that every
// other command starts without the toolkit's libraries.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QGuiApplication>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/render/MapPictureFile.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

int RunPicture(Args& args, AppSettings& settings);

const MbtoolCommand kPicture(
    "picture",
    "picture MAP.mbd OUT.bmp [--folder DIR]  write the map's picture (16-bit BMP) without a window",
    RunPicture);

int RunPicture(Args& args, AppSettings& settings) {
  if (args.size() != 2) return UsageError(kPicture, "expected: picture MAP.mbd OUT.bmp");
  // Paths are the caller's, taken against the directory mbtool started in.
  const std::string map = std::filesystem::absolute(args[0]).string();
  const std::string out = std::filesystem::absolute(args[1]).string();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a window, with or without a display
  // The offscreen platform's note about a missing runtime folder is noise
  // for scripts; every other message of the toolkit goes to standard error.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!text.startsWith("QStandardPaths:")) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  static int argc = 1;
  static char name[] = "mbtool";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  PrepareToolSettings(settings);
  std::string error;
  const bool ok = WriteMapPictureFile(settings, map, out, error);
  SetStatusEchoHook(nullptr);
  if (!ok) {
    std::fprintf(stderr, "mbtool: %s\n", error.c_str());
    return 1;
  }
  std::printf("图片保存到: %s\n", out.c_str());
  return 0;
}

}  // namespace
}  // namespace corvane::mbtool
