// mbtool cipher: the StringCipher of Config.ini passwords from the command
// line. Texts are UTF-8 here and GBK inside the cipher.
#include <cstdio>
#include <string>

#include "foundation/GbkCodec.h"
#include "tools/MbtoolCommand.h"
#include "foundation/StringCipher.h"

namespace corvane::mbtool {
namespace {

int RunCipher(Args& args);

const MbtoolCommand kCipher("cipher",
                            "cipher encrypt KEY TEXT            prints the cipher text of TEXT under KEY\n"
                            "cipher decrypt KEY CIPHER [--kestrel]\n"
                            "                                   prints the plain text; with --kestrel an\n"
                            "                                   empty CIPHER is the empty text",
                            RunCipher);

// The GBK form of a command-line text; a character GBK cannot hold would
// change the key or the text silently, so it is refused.
bool ToGbk(const std::string& utf8, const char* what, std::string& gbk) {
  bool lossy = false;
  gbk = Utf8ToGbk(utf8, &lossy);
  if (!lossy) return true;
  std::fprintf(stderr, "mbtool: %s has a character that GBK cannot represent\n", what);
  return false;
}

int RunCipher(Args& args) {
  const bool kestrel = TakeSwitch(args, "--kestrel");
  if (args.size() != 3) return UsageError(kCipher, "expected encrypt|decrypt, KEY and one text");
  const std::string& action = args[0];
  std::string key;
  if (!ToGbk(args[1], "KEY", key)) return 1;
  if (action == "encrypt") {
    if (kestrel) return UsageError(kCipher, "--kestrel applies to decrypt only");
    std::string plain;
    if (!ToGbk(args[2], "TEXT", plain)) return 1;
    std::printf("%s\n", EncryptText(plain, key).c_str());
    return 0;
  }
  if (action == "decrypt") {
    const EmptyCipherRule rule = kestrel ? EmptyCipherRule::kEmptyText : EmptyCipherRule::kError;
    if (!IsCipherFormatCorrect(args[2], rule)) {
      std::fprintf(stderr, "mbtool: %s\n", std::string(kCipherFormatError).c_str());
      return 1;
    }
    const std::string plain = GbkToUtf8(DecryptText(args[2], key, rule));
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  return UsageError(kCipher, "unknown action '" + action + "'");
}

}  // namespace
}  // namespace corvane::mbtool
