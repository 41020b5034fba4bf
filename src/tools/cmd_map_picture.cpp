// mbtool map picture MAP.mbd OUT.bmp [--folder DIR]: hands the command to
// mbtool-picture beside mbtool (PictureCommand.cpp), which replaces this
// process: only that program loads Qt. The map command's group hands its
// "picture" form to RunMapPicture.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ProgramFolder.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {

inline constexpr const char* kMapPictureUsage =
    "map picture MAP.mbd OUT.bmp [--folder DIR]  write the map's picture (16-bit BMP) without a window";

int RunMapPicture(Args& args, AppSettings&) {
  if (!args.empty() && args[0] == "picture") args.erase(args.begin());
  if (args.size() != 2) {
    std::fprintf(stderr, "mbtool: expected: map picture MAP.mbd OUT.bmp\nusage: %s\n", kMapPictureUsage);
    return 2;
  }
  const std::string program = ExecutableFolder() + "mbtool-picture";
  std::vector<std::string> words = {program, "picture", args[0], args[1], "--folder", ProgramFolder()};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  execv(program.c_str(), argv.data());
  std::fprintf(
      stderr,
      "mbtool: cannot start %s (%s): this mbtool was built without the map drawing or it is missing\n",
      program.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace corvane::mbtool
