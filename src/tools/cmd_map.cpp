// mbtool map dump FILE.mbd | map build IN.json OUT.mbd: a map file as JSON
// and back.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "map/MapFile.h"
#include "map/MapJson.h"
#include "tools/MbtoolCommand.h"
#include "map/NetMap.h"

namespace corvane::mbtool {

// "map picture" (cmd_map_picture.cpp).
int RunMapPicture(Args& args, AppSettings& settings);
namespace {

int RunMap(Args& args, AppSettings& settings);
const MbtoolCommand kMap("map",
                         "map dump FILE.mbd [--folder DIR]          print a map file as one JSON object\n"
                         "map build IN.json OUT.mbd [--folder DIR]  write a map file from that JSON form\n"
                         "map picture MAP.mbd OUT.bmp [--folder DIR]  write the map's picture (16-bit BMP)\n"
                         "                                          without a window",
                         RunMap);

int32_t Le32(const unsigned char* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The file's first four bytes as the version number, 0 when there are fewer.
int FileVersion(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return 0;
  unsigned char b[4];
  const bool whole = ::read(fd, b, 4) == 4;
  ::close(fd);
  return whole ? Le32(b) : 0;
}

int Dump(AppSettings& settings, const std::string& path) {
  PrepareToolSettings(settings);
  CNetMap map(settings);
  const MapLoadResult loaded = map.Load(path);
  WriteMapJson(map, LoadResultNumber(loaded), FileVersion(path),
               [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  // A full disk or a closed pipe loses the output: that is no dump.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "mbtool: cannot write the dump of %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  if (!loaded) return 1;
  // The loader takes a file that ends early as far as it goes; the map
  // printed is then not the whole file.
  if (!loaded->whole) {
    std::fprintf(stderr, "mbtool: %s: the file ends early (truncated map file)\n", path.c_str());
    return 1;
  }
  // A whole file is a map even with no nodes.
  return 0;
}

int Build(AppSettings& settings, const std::string& in, const std::string& out) {
  std::string text;
  if (!ReadRegularFile(in, text, size_t{1} << 30)) {
    const int error = errno;
    std::fprintf(stderr, "mbtool: cannot read %s: %s\n", in.c_str(), RegularFileErrorText(error).c_str());
    return 1;
  }
  PrepareToolSettings(settings);
  CNetMap map(settings);
  std::string error;
  if (!BuildMapFromJson(text, map, error)) {
    std::fprintf(stderr, "mbtool: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  return map.Save(out) ? 0 : 1;
}

int RunMap(Args& args, AppSettings& settings) {
  // Paths are the caller's, taken against the directory mbtool started in.
  auto absolute = [](const std::string& p) { return std::filesystem::absolute(p).string(); };
  if (args.size() == 2 && args[0] == "dump") return Dump(settings, absolute(args[1]));
  if (args.size() == 3 && args[0] == "build") return Build(settings, absolute(args[1]), absolute(args[2]));
  if (!args.empty() && args[0] == "picture") return RunMapPicture(args, settings);
  return UsageError(kMap, "expected: map dump FILE.mbd | map build IN.json OUT.mbd | map picture MAP.mbd OUT.bmp");
}

}  // namespace
}  // namespace corvane::mbtool
