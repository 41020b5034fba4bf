// Background and node pictures through our loader (the BMP, JPEG and icon
// headers a map's files may hold): never a crash, never a decode past the
// memory bound, whatever the file holds. The first byte picks the kind.
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "map/render/PictureLoader.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // image plugins are found through it
    std::string f = (std::filesystem::temp_directory_path() / ("fuzz_picture." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(f);
    static std::string removed = f;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return f + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"p.bmp", "p.jpg", "p.ico", "n.bmp"};
  const int kind = data[0] % 4;
  const std::string path = Folder() + kNames[kind];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  if (kind < 2) {
    QImage image;
    int width = 0, height = 0;
    if (corvane::LoadPicture(path, &image, width, height, QSize(640, 480))) {
      if (image.width() != width || image.height() != height) __builtin_trap();
      if (static_cast<int64_t>(width) * height * 4 > corvane::kMaxPictureBytes) __builtin_trap();
    }
  } else {
    const QImage icon = corvane::LoadNodePicture(path, kind == 2, QSize(32, 32));
    if (!icon.isNull() && icon.size() != QSize(32, 32)) __builtin_trap();
  }
  return 0;
}
