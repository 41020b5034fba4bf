// Postrider: the argument rule and the header encoding, and the program end
// to end against a loopback SMTP sink (aiosmtpd) that requires a login.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../records/TestDb.h"
#include "foundation/GbkCodec.h"
#include "foundation/StringCipher.h"
#include "postrider/MailCommand.h"
#include "postrider/MailMessage.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace corvane::postrider {
namespace {

using corvane::test::TempFolder;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(MailCommandRule, FieldsAndRefusals) {
  std::string error;
  // The first four semicolons separate the fields; later ones belong to the message, which is why
  // it keeps two of its own.
  auto m = ParseMailCommand("MailTo;0;ops@example.com;标题;内容; 带;分号", &error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->address, "ops@example.com");
  EXPECT_EQ(m->title, "标题");
  EXPECT_EQ(m->message, "内容; 带;分号");
  // Title and message may be empty as long as their separators are there. This argument has four
  // semicolons, while the first refused one has three.
  m = ParseMailCommand("MailTo;0;a@b;;", &error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "");
  EXPECT_EQ(m->message, "");

  const std::string refused[] = {
      "MailTo;0;a@b;title",                           // too few fields
      "MailTo;0;;t;m",                                // no address
      "MailTo;0;a@b\r\nRCPT TO:<x@example.org>;t;m",  // CR LF in the address
      "MailTo;0;a@b;t\nBcc: x@example.org;m",         // LF in the title
      std::string("MailTo;0;a@b\0c;t;m", 19),         // NUL in the address
  };
  for (const std::string& argument : refused) {
    // Cleared in each round, so a text left from an earlier refusal cannot satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(ParseMailCommand(argument, &error)) << argument;
    EXPECT_FALSE(error.empty());
  }
}

TEST(MailHeaders, EncodedWordsStayShortAndWhole) {
  EXPECT_EQ(EncodeHeaderText("Plain subject"), "Plain subject");
  // The text is plain ASCII, but a reader would take its start for an encoded word, so it has to
  // be encoded as well.
  EXPECT_EQ(EncodeHeaderText("=?not a word"), "=?UTF-8?B?PT9ub3QgYSB3b3Jk?=");
  EXPECT_EQ(EncodeHeaderText("告警"), "=?UTF-8?B?5ZGK6K2m?=");
  std::string longText;
  // Forty characters of 3 bytes make 120 bytes, split as 45, 45 and 30. A full word has 60 Base64
  // characters plus 12 of framing, 72 in all. One more character would make 76 and pass the limit
  // of 75.
  for (int i = 0; i < 40; ++i) longText += "告";
  const std::string encoded = EncodeHeaderText(longText);
  size_t from = 0;
  int words = 0;
  while (from < encoded.size()) {
    size_t end = encoded.find("\r\n ", from);
    const std::string word = encoded.substr(from, end == std::string::npos ? std::string::npos : end - from);
    EXPECT_LE(word.size(), 75u);
    EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u);
    ++words;
    // The step of 3 skips the CR, LF and blank that fold the header between two words.
    from = end == std::string::npos ? encoded.size() : end + 3;
  }
  EXPECT_EQ(words, 3);  // 120 bytes in whole 45-byte (15-character) words
  // Base64 works in groups of 3 bytes: two bytes need one padding sign, three need none and one
  // needs two.
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(Base64("abc"), "YWJj");
  EXPECT_EQ(Base64("a"), "YQ==");
}

// Runs a program with CORVANE_HOME set; its exit status (-1 when it did not run).
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> env{"CORVANE_HOME=" + home};
  for (char** e = environ; *e; ++e) {
    // An inherited CORVANE_HOME is dropped, since with two entries of the same name it would be
    // open which one the program sees.
    if (std::string(*e).rfind("CORVANE_HOME=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers into env are taken once the vector is complete; adding a string later could move the
  // others and leave the pointers dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns the SMTP server process for one test. The folder is the channel between the two: the server
// leaves its port number there, and later the mails it accepted.
class SmtpSink {
 public:
  SmtpSink(const std::string& user, const std::string& password) {
    const std::string script = CORVANE_SOURCE_DIR "/tests/postrider/smtp_sink.py";
    std::vector<std::string> args{"/usr/bin/python3", script, folder_.path(), user, password};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Waits up to 10 seconds for the port file and gives up at once when the process could not be
    // started. A port of 0 afterwards means the server did not come up.
    for (int i = 0; i < 1000 && port_ == 0 && pid_ > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::string text = ReadFile(folder_.path() + "port");
      // An absent file and an empty one both read as empty text, so the loop just tries again.
      if (!text.empty()) port_ = std::stoi(text);
    }
  }
  ~SmtpSink() {
    if (pid_ > 0) {
      // The wait after the signal reaps the process, and it has ended before folder_ is removed
      // along with the members.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  // The first mail the sink accepted, as its JSON record; empty when none.
  std::string FirstMail() const { return ReadFile(folder_.path() + "mail-1.json"); }

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class PostriderProgram : public testing::Test {
 protected:
  // The sink is a member, so it was built before SetUp runs and its port is known when the
  // configuration is written.
  void SetUp() override {
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/aiosmtpd"))
      GTEST_SKIP() << "python3-aiosmtpd is not installed";
    ASSERT_GT(sink_.port(), 0) << "the SMTP sink did not start";
    WriteConfig("rider", "s3cret;密码");
  }
  // Prepares a complete program folder. The password is turned into GBK and enciphered with the
  // key that deploy.ini names, so the program can decipher it; the file as a whole is GBK as well.
  void WriteConfig(const std::string& account, const std::string& password, const std::string& extra = "") {
    WriteFile(home_.path() + "deploy.ini", "[Deploy]\r\nMailPwdKey=Test#Key1\r\n");
    WriteFile(
        home_.path() + "Config.ini",
        Utf8ToGbk("[Mail]\r\nSmtpSvr=127.0.0.1\r\nSmtpPort=" + std::to_string(sink_.port()) +
                  "\r\nAccount=" + account + "\r\nPsw=" + EncryptText(Utf8ToGbk(password), "Test#Key1") +
                  "\r\nMailSender=值班室\r\nIsMailAuth=1\r\nIsMailLog=1\r\n" + extra));
  }
  int Send(const std::string& argument) {
    return RunProgram(CORVANE_BIN_DIR "/postrider", {argument}, home_.path());
  }
  std::string MailLog() const { return GbkToUtf8(ReadFile(home_.path() + "Log/Mail.log")); }

  // These must match the account and password that SetUp writes, or the login fails. The semicolon
  // and the Chinese characters test that the password survives the configuration file.
  SmtpSink sink_{"rider", "s3cret;密码"};
  TempFolder home_;
};

TEST_F(PostriderProgram, ChineseSubjectWithLogin) {
  // The title has a colon and the text a semicolon and a bare LF. The mail has to keep the first
  // two and turn the LF into CR LF.
  ASSERT_EQ(Send("MailTo;0;ops@example.com;主机告警: 192.0.2.7;断开; 请检查\n第二行"), 0);
  const std::string mail = sink_.FirstMail();
  EXPECT_NE(mail.find("\"login\": \"rider\""), std::string::npos) << mail;
  EXPECT_NE(mail.find("\"rcpt_tos\": [\"ops@example.com\"]"), std::string::npos);
  EXPECT_NE(mail.find("\"subject\": \"主机告警: 192.0.2.7\""), std::string::npos);
  EXPECT_NE(mail.find("\"from\": \"值班室 <rider>\""), std::string::npos);
  EXPECT_NE(mail.find("\"body\": \"断开; 请检查\\r\\n第二行\""), std::string::npos);
  EXPECT_EQ(mail.find("\"date\": \"None\""), std::string::npos);
  EXPECT_NE(mail.find("\"message_id\": \"<"), std::string::npos);
  // The subject above is compared decoded; this one shows that it travelled as an encoded word and
  // not as raw UTF-8.
  EXPECT_NE(mail.find("\"raw_subject\": \"=?UTF-8?B?"), std::string::npos);
  EXPECT_NE(MailLog().find("邮件已发送: ops@example.com"), std::string::npos);
}

TEST_F(PostriderProgram, WrongPasswordIsAFailure) {
  // The account stays the same and the password no longer matches the sink's, so the server
  // refuses the login. Status 1 marks a failed delivery.
  WriteConfig("rider", "wrong");
  EXPECT_EQ(Send("MailTo;0;ops@example.com;t;m"), 1);
  EXPECT_EQ(sink_.FirstMail(), "");
  EXPECT_NE(MailLog().find("邮件发送失败: ops@example.com"), std::string::npos);
}

TEST_F(PostriderProgram, InjectionAttemptsNeverReachTheServer) {
  // Status 2 marks an argument refused by the parser, before any delivery; the missing mail record
  // confirms that nothing was accepted.
  EXPECT_EQ(Send("MailTo;0;ops@example.com\r\nRCPT TO:<x@example.org>;t;m"), 2);
  EXPECT_EQ(Send("MailTo;0;ops@example.com;t\r\nBcc: x@example.org;m"), 2);
  EXPECT_EQ(Send("MailTo;0;ops@example.com;too few fields"), 2);
  EXPECT_EQ(sink_.FirstMail(), "");
}

TEST_F(PostriderProgram, NoServerListeningIsAFailure) {
  const std::string config = GbkToUtf8(ReadFile(home_.path() + "Config.ini"));
  // Swaps the port line in place: the text before SmtpPort=, a new line, then what follows the old
  // line's CR LF. The step of 2 passes over that line end.
  WriteFile(home_.path() + "Config.ini",
            Utf8ToGbk(config.substr(0, config.find("SmtpPort=")) + "SmtpPort=1\r\n" +
                      config.substr(config.find("\r\n", config.find("SmtpPort=")) + 2)));
  EXPECT_EQ(Send("MailTo;0;ops@example.com;t;m"), 1);
}

// The whole road: mbtool hands the text to libkestrel.so, which starts this
// postrider from the program folder, which delivers to the sink.
TEST_F(PostriderProgram, NotificationThroughKestrelEndToEnd) {
  // Kestrel looks for postrider in the program folder, which here is the temporary one, so the
  // built program is linked into it.
  std::filesystem::create_symlink(CORVANE_BIN_DIR "/postrider", home_.path() + "postrider");
  const std::string mbtool = CORVANE_BIN_DIR "/mbtool";
  ASSERT_EQ(
      RunProgram(mbtool,
                 {"notify", "send", "--folder", home_.path(),
                  "<ADDR>ops@example.com</ADDR><Title>中文主题</Title><msg>主机 192.0.2.9 恢复</msg>", "2"},
                 home_.path()),
      0);
  std::string mail;
  // mbtool's success says that postrider was started, not that the mail has arrived, so the sink
  // is polled for up to 10 seconds.
  for (int i = 0; i < 1000 && mail.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mail = sink_.FirstMail();
  }
  EXPECT_NE(mail.find("\"subject\": \"中文主题\""), std::string::npos) << mail;
  EXPECT_NE(mail.find("\"body\": \"主机 192.0.2.9 恢复\""), std::string::npos);
}

}  // namespace
}  // namespace corvane::postrider
