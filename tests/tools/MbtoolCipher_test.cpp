// mbtool cipher encrypt/decrypt from the command line: UTF-8 arguments, GBK
// inside the cipher, the same cipher text as the library gives in-process.
#include <gtest/gtest.h>

#include "foundation/GbkCodec.h"
#include "MbtoolRun.h"
#include "foundation/StringCipher.h"

namespace corvane {
namespace {

using test::MbtoolResult;

// Runs the real program with a temporary folder of its own for each test. Without an executable
// mbtool the tests are skipped, not failed.
class MbtoolCipher : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  // Takes the arguments by value, so putting the command name in front leaves the caller's table
  // unchanged.
  MbtoolResult Cipher(std::vector<std::string> args) {
    args.insert(args.begin(), "cipher");
    return test::RunMbtool(args, folder_.path());
  }
  test::TempFolder folder_;
};

// Encrypts through the program, compares the result with EncryptText, then decrypts that same
// output with and without --kestrel; both must give the same text.
TEST_F(MbtoolCipher, RoundTripMatchesTheLibrary) {
  struct Case {
    const char* key;
    const char* text;
    const char* decrypted;  // trailing white space is not kept
  };
  const Case cases[] = {
      {"key", "你好世界", "你好世界"},
      {"管理员密钥很长", "混合 text 与数字 123", "混合 text 与数字 123"},
      {"", "password", "password"},
      {"k", "", ""},
      {"12345678-and-more", "exactly8", "exactly8"},
      {"key", "末尾空格   ", "末尾空格"},
      {"密", "标点，。！“引号”", "标点，。！“引号”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "' text '" + c.text + "'");
    MbtoolResult enc = Cipher({"encrypt", c.key, c.text});
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    EXPECT_EQ(enc.err, "");
    // The library works on GBK bytes, so text and key are converted here as the program converts
    // its UTF-8 arguments.
    const std::string expected = EncryptText(Utf8ToGbk(c.text), Utf8ToGbk(c.key));
    EXPECT_EQ(enc.out, expected + "\n");
    // Removes the line feed that ends the output, as the rest is passed back as an argument.
    const std::string cipher = enc.out.substr(0, enc.out.size() - 1);
    // Sixteen hex digits stand for eight bytes, so the cipher text comes in whole blocks of eight.
    // The empty text must give at least one block as well, since a decrypt without --kestrel
    // refuses an empty cipher.
    EXPECT_EQ(cipher.size() % 16, 0u);
    EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos) << cipher;

    for (bool kestrel : {false, true}) {
      std::vector<std::string> args{"decrypt", c.key, cipher};
      if (kestrel) args.push_back("--kestrel");
      MbtoolResult dec = Cipher(args);
      EXPECT_EQ(dec.exitCode, 0) << dec.err;
      EXPECT_EQ(dec.out, std::string(c.decrypted) + "\n") << "kestrel " << kestrel;
    }
  }
}

// A cipher text from elsewhere (Config.ini, upper-case digits) reads as the
// library reads it.
TEST_F(MbtoolCipher, DecryptAgreesWithTheLibraryOnAStoredCipher) {
  const std::string gbkPlain = Utf8ToGbk("数据库口令");
  std::string stored = EncryptText(gbkPlain, "DbKey");
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& ch : stored) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  MbtoolResult dec = Cipher({"decrypt", "DbKey", stored});
  ASSERT_EQ(dec.exitCode, 0) << dec.err;
  EXPECT_EQ(dec.out, GbkToUtf8(DecryptText(stored, "DbKey")) + "\n");
  // The line above compares the program with the library; this one would also catch both being
  // wrong in the same way.
  EXPECT_EQ(dec.out, "数据库口令\n");
}

// The lengths tried are 0, 3, 15 and 17 digits: nothing, a fragment, and one digit to either side
// of a full block of 16. Each is refused with exit code 1 and nothing on standard output.
TEST_F(MbtoolCipher, MalformedCipherIsRefused) {
  const std::string message = "mbtool: " + std::string(kCipherFormatError) + "\n";
  for (const char* cipher : {"", "abc", "624d7b66597b079", "624d7b66597b079d0"}) {
    SCOPED_TRACE(std::string("cipher '") + cipher + "'");
    MbtoolResult r = Cipher({"decrypt", "key", cipher});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
  }
  // Under the Kestrel rule only the empty text is readable.
  MbtoolResult odd = Cipher({"decrypt", "key", "abc", "--kestrel"});
  EXPECT_EQ(odd.exitCode, 1);
  EXPECT_EQ(odd.err, message);
}

// The one input on which the two rules differ here: without --kestrel the empty cipher is an
// error. The line feed is the program's own line end after an empty text.
TEST_F(MbtoolCipher, KestrelReadsTheEmptyCipherAsTheEmptyText) {
  MbtoolResult r = Cipher({"decrypt", "key", "", "--kestrel"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(r.err, "");
}

// Exit code 2 means that the command line itself is wrong, such as a missing text or an unknown
// action. Code 1 means that it was well formed but a key or text does not fit into GBK.
TEST_F(MbtoolCipher, BadArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;  // start of standard error
  };
  const Case cases[] = {
      {{"encrypt", "key"}, 2, "mbtool: expected encrypt|decrypt, KEY and one text\nusage: cipher "},
      {{"encrypt", "key", "a", "b"}, 2, "mbtool: expected encrypt|decrypt, KEY and one text\n"},
      {{}, 2, "mbtool: expected encrypt|decrypt"},
      {{"scramble", "key", "text"}, 2, "mbtool: unknown action 'scramble'\n"},
      {{"encrypt", "key", "text", "--kestrel"}, 2, "mbtool: --kestrel applies to decrypt only\n"},
      // A character GBK cannot hold would change the text or key silently.
      {{"encrypt", "key", "表情😀"}, 1, "mbtool: TEXT has a character that GBK cannot represent\n"},
      {{"encrypt", "ключ😀", "text"}, 1, "mbtool: KEY has a character that GBK cannot represent\n"},
      {{"decrypt", "😀", "624d7b66597b079d"}, 1, "mbtool: KEY has a character that GBK cannot represent\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " '" + a + "'";
    SCOPED_TRACE("cipher" + joined);
    MbtoolResult r = Cipher(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match at the start alone, so a row may give just the beginning of
    // the message.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace corvane
