// icongen ICON_DAT OUT_FOLDER: writes OUT_FOLDER/<name>.ico for every name
// of the icon list and "默认.ico", each with a 32 x 32 and a 48 x 48 image
// (the two node sizes of the options dialog). A name without a drawing is
// an error: every kind gets its own pictogram.
#include <QGuiApplication>
#include <cstdio>

#include "IcoFile.h"
#include "Pictograms.h"
#include "foundation/IconList.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: icongen ICON_DAT OUT_FOLDER\n");
    return 2;
  }
  std::vector<std::string> names = corvane::LoadIconList(argv[1]);
  if (names.empty()) {
    std::fprintf(stderr, "icongen: no icon names in %s\n", argv[1]);
    return 1;
  }
  names.push_back("默认");
  int failures = 0;
  for (const std::string& name : names) {
    std::vector<QImage> images;
    for (int side : {32, 48}) images.push_back(corvane::icongen::DrawPictogram(name, side));
    if (images.front().isNull()) {
      std::fprintf(stderr, "icongen: no pictogram for \"%s\"\n", name.c_str());
      ++failures;
      continue;
    }
    const std::string path = std::string(argv[2]) + "/" + name + ".ico";
    if (!corvane::icongen::WriteIcoFile(path, images)) {
      std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
