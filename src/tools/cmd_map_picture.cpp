// mbtool map picture MAP.mbd OUT.bmp [--folder DIR]: the "另存为图片" picture
// of a map without a window, for wall displays and scripts. The map
// command's group hands its "picture" form to RunMapPicture.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/MbtoolCommand.h"

#ifdef CORVANE_HAS_MAP_RENDER
#include <QGuiApplication>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/render/MapPictureFile.h"
#endif

namespace corvane::mbtool {

inline constexpr const char* kMapPictureUsage =
    "map picture MAP.mbd OUT.bmp [--folder DIR]  write the map's picture (16-bit BMP) without a window";

int RunMapPicture(Args& args, [[maybe_unused]] AppSettings& settings) {
  if (!args.empty() && args[0] == "picture") args.erase(args.begin());
  if (args.size() != 2) {
    std::fprintf(stderr, "mbtool: expected: map picture MAP.mbd OUT.bmp\nusage: %s\n", kMapPictureUsage);
    return 2;
  }
#ifdef CORVANE_HAS_MAP_RENDER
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
#else
  std::fprintf(stderr, "mbtool: this mbtool was built without the map drawing (CORVANE_CORE_ONLY)\n");
  return 1;
#endif
}

}  // namespace corvane::mbtool
