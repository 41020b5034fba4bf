/*
 * Checks reading and editing of INI text, first on byte strings and then on real files. Parse
 * turns bytes into sections and keys that GetString and GetInt look up, while ApplyProfileWrites
 * and RemoveProfileKey return edited bytes and leave other lines alone. The disk tests go through
 * a path instead and add locking, permissions, links, size limits and a second writer. Several of
 * them run their body in a forked child without root rights, which reports by exit code. Text on
 * disk is GBK unless a UTF-8 byte order mark opens the file.
 */
#include "foundation/ProfileFile.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestFiles.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

// The first section of a name and the first key in it win, without regard to case. A line is split
// at its first '=', quotes go only as a pair, and a value ends at a NUL. A header without ']'
// opens no section, so AfterBad still belongs to Tabs.
TEST(ProfileRead, StringLookups) {
  const std::string file =
      "; comment=1\r\n"
      "Orphan=before any section\r\n"
      "[Meshboard]\r\n"
      "  HelpFile  =   manual.doc   \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\r\n"
      "HalfQuoted=\"x\r\n"
      "Equals=a=b=c\r\n"
      "Empty=\r\n"
      "Dup=first\r\n"
      "dup=second\r\n"
      ";Commented=yes\r\n"
      "[meshboard]\r\n"
      "Later=second section of the same name\r\n"
      "[Lf]\n"
      "Key=lf value\n"
      "[Tabs]\r\n"
      "\tKey\t=\tv\t\r\n"
      "[Unterminated\r\n"
      "AfterBad=still Tabs\r\n"
      "[Text]\r\n" +
      Gbk("Sound=网络中断.mp3\r\n") + "Nul=ab" + std::string(1, '\0') + "cd\r\n" + "Last=no line break";
  ProfileFile p = ProfileFile::Parse(file);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Meshboard", "HelpFile", "manual.doc"},
      {"MESHBOARD", "helpfile", "manual.doc"},
      {" Meshboard ", " HelpFile ", "manual.doc"},
      {"Meshboard", "Quoted", "  spaced  "},
      {"Meshboard", "Single", "x"},
      {"Meshboard", "HalfQuoted", "\"x"},
      {"Meshboard", "Equals", "a=b=c"},
      {"Meshboard", "Empty", ""},
      {"Meshboard", "Dup", "first"},
      {"Meshboard", "Later", "<def>"},  // only the first section of a name counts
      {"Meshboard", ";Commented", "<def>"},
      {"Meshboard", "Commented", "<def>"},
      {"Meshboard", "Orphan", "<def>"},
      {"Meshboard", "Missing", "<def>"},
      {"Missing", "HelpFile", "<def>"},
      {"Lf", "Key", "lf value"},
      {"Tabs", "Key", "v"},
      {"Tabs", "AfterBad", "still Tabs"},
      {"Unterminated", "AfterBad", "<def>"},
      {"Text", "Sound", "网络中断.mp3"},
      {"Text", "Nul", "ab"},
      {"Text", "Last", "no line break"},
  };
  // The default "<def>" occurs nowhere in the file, so a missing key can be told from one stored
  // with an empty value.
  for (const Case& c : cases)
    EXPECT_EQ(p.GetString(c.section, c.key, "<def>"), c.expected) << c.section << "." << c.key;
  EXPECT_TRUE(p.HasKey("meshboard", "EMPTY"));
  EXPECT_FALSE(p.HasKey("Meshboard", "Missing"));
  // Names come back once, in file order and in their first spelling. The second [meshboard] adds
  // neither a section nor its key Later.
  EXPECT_EQ(p.SectionNames(), (std::vector<std::string>{"Meshboard", "Lf", "Tabs", "Text"}));
  EXPECT_EQ(p.KeyNames("meshboard"), (std::vector<std::string>{"HelpFile", "Quoted", "Single", "HalfQuoted",
                                                               "Equals", "Empty", "Dup"}));
}

// A default is treated like a stored value: trailing blanks go and the size limit applies. The
// size includes the terminator, so 4 leaves "abc" and 0 leaves nothing.
TEST(ProfileRead, DefaultsPassThroughTheBuffer) {
  ProfileFile p = ProfileFile::Parse("");
  EXPECT_EQ(p.GetString("S", "K", "value  "), "value");
  EXPECT_EQ(p.GetString("S", "K", "abcdef", 4), "abc");
  EXPECT_EQ(p.GetString("S", "K", "abc", 0), "");
}

TEST(ProfileRead, ValuesCutToTheBufferOnACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 600; ++i) chinese += "网";  // 1200 GBK bytes
  std::string file = "[S]\r\nAscii=" + std::string(1100, 'a') + "\r\nWide=" + Gbk(chinese) + "\r\nMixed=a" +
                     Gbk(chinese) + "\r\n";
  ProfileFile p = ProfileFile::Parse(file);
  // Without a size the limit is 1023 bytes of text, and a size of 256 leaves 255.
  EXPECT_EQ(p.GetString("S", "Ascii", ""), std::string(1023, 'a'));
  EXPECT_EQ(p.GetString("S", "Ascii", "", 256), std::string(255, 'a'));
  // 1023 bytes would end inside a character: 511 characters (1022 bytes) remain.
  EXPECT_EQ(Gbk(p.GetString("S", "Wide", "")).size(), 1022u);
  // The leading letter takes one byte, so 511 characters after it end exactly at the limit: 1 +
  // 1022 = 1023.
  EXPECT_EQ(Gbk(p.GetString("S", "Mixed", "")).size(), 1023u);
  // Three bytes are left for text: the letter and one character of two bytes.
  EXPECT_EQ(p.GetString("S", "Mixed", "", 4), "a网");
}

TEST(ProfileRead, CaseFoldingLeavesDoubleByteCharactersAlone) {
  // 0x81 0x41 and 0x81 0x61 are two different GBK characters whose second
  // bytes are 'A' and 'a': folding them would merge the two sections.
  std::string file = "[\x81\x41]\r\nK=upper\r\n[\x81\x61]\r\nK=lower\r\n[Ab]\r\nK=ascii\r\n";
  ProfileFile p = ProfileFile::Parse(file);
  EXPECT_EQ(p.GetString(GbkToUtf8("\x81\x41"), "K", ""), "upper");
  EXPECT_EQ(p.GetString(GbkToUtf8("\x81\x61"), "K", ""), "lower");
  EXPECT_EQ(p.GetString("aB", "k", ""), "ascii");
}

// Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0. An
// empty value yields the default like a missing key, but "abc" yields 0. Large numbers wrap to 32
// bits: 4294967295 becomes -1 and 2147483648 the smallest int.
TEST(ProfileRead, Integers) {
  struct Case {
    const char* value;  // nullptr: key missing
    int expected;
  } cases[] = {
      {"12", 12},  {"-5", -5},     {"+7", 7},      {"12abc", 12},      {"abc", 0},
      {"", -99},   {nullptr, -99}, {"  42  ", 42}, {"4294967295", -1}, {"2147483648", -2147483647 - 1},
      {"0x10", 0}, {"- 3", 0},     {"\"15\"", 15}, {"007", 7},
  };
  for (const Case& c : cases) {
    std::string file = "[S]\r\n";
    // An empty value still writes the line "N=", whereas nullptr leaves the section without the
    // key.
    if (c.value) file += std::string("N=") + c.value + "\r\n";
    EXPECT_EQ(ProfileFile::Parse(file).GetInt("S", "N", -99), c.expected)
        << (c.value ? c.value : "(missing)");
  }
}

TEST(ProfileRead, Utf8FileWithByteOrderMark) {
  std::string file = "\xEF\xBB\xBF[Meshboard]\r\nHelpFile=手册.doc\r\n";
  ProfileFile p = ProfileFile::Parse(file);
  EXPECT_EQ(p.GetString("Meshboard", "HelpFile", ""), "手册.doc");
  // The mark decides the encoding of writes as well: the new value is added as UTF-8 and the mark
  // stays in front. A GBK value here would leave a file of two encodings.
  std::string out = ApplyProfileWrites(file, {{"Meshboard", "Kestrel", "通知.dll"}});
  EXPECT_EQ(out, file + "Kestrel=通知.dll\r\n");
}

TEST(ProfileWrite, KeepsLayoutAndReplacesInPlace) {
  const std::string before =
      "; settings\r\n"
      "\r\n"
      "[Meshboard]\r\n"
      "IsShowTop = 1\r\n"
      "  ;IconNum=99\r\n"
      "garbage line without equals\r\n"
      "IconNum=36\r\n"
      "\r\n"
      "\r\n"
      "[Log]\r\n"
      "Debug=0";
  bool ok = false;
  // A replaced line keeps the file's own spelling and blanks, as in "IsShowTop = 0". A new key
  // goes behind the last line of its section that is not blank, so InfoPic lands before the two
  // empty lines. The second Options_Ping write finds the section that the first one appended.
  std::string after = ApplyProfileWrites(before,
                                         {{"meshboard", "isshowtop", "0"},
                                          {"Meshboard", "IconNum", "48"},
                                          {"Meshboard", "InfoPic", "bg.jpg"},
                                          {"Log", "LogPath", "Log/"},
                                          {"Options_Ping", "PingTTL", "64"},
                                          {"Options_Ping", "PingBytes", "32"}},
                                         &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(after,
            "; settings\r\n"
            "\r\n"
            "[Meshboard]\r\n"
            "IsShowTop = 0\r\n"
            "  ;IconNum=99\r\n"
            "garbage line without equals\r\n"
            "IconNum=48\r\n"
            "InfoPic=bg.jpg\r\n"
            "\r\n"
            "\r\n"
            "[Log]\r\n"
            "Debug=0\r\n"
            "LogPath=Log/\r\n"
            "[Options_Ping]\r\n"
            "PingTTL=64\r\n"
            "PingBytes=32\r\n");
  // Nothing to change: the same bytes come back.
  EXPECT_EQ(ApplyProfileWrites(after, {{"Meshboard", "IconNum", "48"}}), after);
}

// New lines take the break the file already uses, and CRLF when it has none, as with "[S]". A last
// line without a break gets one before anything is added behind it.
TEST(ProfileWrite, LineBreakStyle) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "[S]\r\nK=v\r\n"},
      {"[S]\nA=1\n", "[S]\nA=1\nK=v\n"},
      {"[S]\nA=1", "[S]\nA=1\nK=v\n"},
      {"[T]\r\nA=1", "[T]\r\nA=1\r\n[S]\r\nK=v\r\n"},
      {"[S]\r\nK=old\nB=2\n", "[S]\r\nK=v\nB=2\n"},  // each line keeps its own break
      {"[S]", "[S]\r\nK=v\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyProfileWrites(c.before, {{"S", "K", "v"}}), c.after) << c.before;
}

// These names and values would read back as something else: a line break could start a section
// [DB] of its own, '=' would move the end of the key, a leading '[' or ';' would turn the line
// into a header or a comment, and ']' would end the section name early.
TEST(ProfileWrite, RefusesWritesThatWouldBreakTheFile) {
  struct Case {
    ProfileWrite write;
  } cases[] = {
      {{"S", "K", "evil\r\n[DB]\r\nPWD=x"}},
      {{"S", "K", std::string("a\0b", 3)}},
      {{"S", "K=1", "v"}},
      {{"S", "", "v"}},
      {{"S", "[K", "v"}},
      {{"S", ";K", "v"}},
      {{"", "K", "v"}},
      {{"S]x", "K", "v"}},
      {{"S\nT", "K", "v"}},
      {{"S", "K\rX", "v"}},
  };
  for (const Case& c : cases) {
    bool ok = true;
    // The refused write travels with a good one. ok turns false although B is stored, so false
    // does not mean that nothing changed.
    std::string out = ApplyProfileWrites("[S]\r\nA=1\r\n", {c.write, {"S", "B", "2"}}, &ok);
    EXPECT_FALSE(ok) << c.write.section << "/" << c.write.key;
    EXPECT_EQ(out, "[S]\r\nA=1\r\nB=2\r\n") << c.write.section << "/" << c.write.key;
  }
}

TEST(ProfileWrite, GbkOnDisk) {
  // Section and key names are converted to GBK just like the value.
  std::string out = ApplyProfileWrites("", {{"报警", "声音", "网络中断.mp3"}});
  EXPECT_EQ(out, Gbk("[报警]\r\n声音=网络中断.mp3\r\n"));
  EXPECT_EQ(ProfileFile::Parse(out).GetString("报警", "声音", ""), "网络中断.mp3");
}

TEST(ProfileWrite, RemoveKey) {
  EXPECT_EQ(RemoveProfileKey("[S]\r\nA=1\r\nB=2\r\n[T]\r\nA=3\r\n", "s", "a"),
            "[S]\r\nB=2\r\n[T]\r\nA=3\r\n");
  EXPECT_EQ(RemoveProfileKey("[S]\r\nA=1\r\n", "S", "Missing"), "[S]\r\nA=1\r\n");
  // One call removes the first match alone. The second A then comes into view, so a lookup that
  // gave 1 would now give 2.
  EXPECT_EQ(RemoveProfileKey("[S]\nA=1\nA=2\n", "S", "A"), "[S]\nA=2\n");
}

// Garbage of every kind: what can be read is read, and a write changes only
// the line it writes.
TEST(ProfileBadInput, LoadsWhatItCanAndKeepsTheRest) {
  std::string hugeLine(1 << 20, 'x');
  std::string nul("\0\0\0=\0\r\n", 7);
  std::string badGbk = "\xFF\xFE\x81\r\n[\x80\xFF]\r\nK\xFF=\x81\r\n";
  // IconNum stands behind a line of a megabyte and one full of NUL bytes, and [Log] behind broken
  // GBK and an open header, so none of these may end the parse.
  std::string bytes = "[Meshboard]\r\n" + hugeLine + "\r\n" + nul + "IconNum=40\r\n" + badGbk +
                      "[Unterminated\r\n\x01\x02\x03\r\n[Log]\r\nDebug=1\r\nLogPath=\x81";
  ProfileFile p = ProfileFile::Parse(bytes);
  EXPECT_EQ(p.GetInt("Meshboard", "IconNum", 36), 40);
  EXPECT_EQ(p.GetInt("Log", "Debug", 0), 1);
  EXPECT_EQ(p.GetString("Log", "LogPath", ""), "\xEF\xBF\xBD");  // the stray lead byte, replaced

  std::string after = ApplyProfileWrites(bytes, {{"Meshboard", "IconNum", "48"}, {"Log", "LogLevel", "0"}});
  std::string expected = bytes;
  expected.replace(expected.find("IconNum=40"), 10, "IconNum=48");
  // The input ends in a lone 0x81 without a line break. The byte stays as it is, and a break is
  // put after it before the new key.
  expected += "\r\nLogLevel=0\r\n";
  EXPECT_EQ(after, expected);
}

// Gives a test its own folder with a Config.ini path in it, and helpers to take rights away from
// the folder and to run code as a user whom those rights stop.
class ProfileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("corvane-profile-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // A test may leave the folder at 0555, and an ordinary user could not delete the files in it
    // then.
    chmod(folder_.c_str(), 0755);
    fs::remove_all(folder_);
    SetStatusEchoHook({});
  }
  std::string path() const { return (folder_ / "Config.ini").string(); }
  // Runs `body` in a child process as an ordinary user (root is made
  // "nobody" there, since folder and file permissions do not stop root) and
  // returns its exit code; kNoRights when permissions cannot be tested.
  static constexpr int kNoRights = 77;
  int AsOrdinaryUser(const std::function<int()>& body) {
    // Output still buffered would be copied into the child by fork and could be printed twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // The groups go first: after setuid the process no longer has the right to change them.
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(kNoRights);
      // _exit ends the child without running the parent's exit handlers. Failed expectations in
      // the child would not reach the parent, so a body reports by its return value.
      _exit(body());
    }
    int status = 0;
    // A failed fork or a child killed by a signal gives -1, which differs from the codes the
    // bodies return: 0 to 3 and kNoRights.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // The Config.ini `bytes`, writable by anyone, in a folder that is not.
  void WritableFileInReadOnlyFolder(std::string_view bytes) {
    // The file has to be written before the folder loses its write permission. Its mode is 0666
    // because a child that gave up root no longer owns it.
    WriteAll(path(), bytes);
    chmod(path().c_str(), 0666);
    chmod(folder_.c_str(), 0555);
  }
  bool FolderWritable() const { return access(folder_.c_str(), W_OK) == 0; }
  // Files in the folder other than Config.ini and its lock file.
  std::vector<std::string> Leftovers() const {
    // Shows temporary files that a write left behind. The lock file is left out because it stays
    // after a write by design of these tests.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) {
      std::string n = e.path().filename().string();
      if (n != "Config.ini" && n != "Config.ini.lock") names.push_back(n);
    }
    return names;
  }
  fs::path folder_;
};

TEST_F(ProfileDisk, CreatesTheFileAndReadsBack) {
  EXPECT_EQ(ReadProfileString(path(), "Meshboard", "Kestrel", "Kestrel.dll"), "Kestrel.dll");
  // Reading a missing file yields the default and does not create the file.
  EXPECT_FALSE(fs::exists(path()));
  ASSERT_TRUE(WriteProfileString(path(), "Meshboard", "Kestrel", "通知.dll"));
  ASSERT_TRUE(WriteProfileString(path(), "Meshboard", "IconNum", "48"));
  EXPECT_EQ(ReadAll(path()), Gbk("[Meshboard]\r\nKestrel=通知.dll\r\nIconNum=48\r\n"));
  EXPECT_EQ(ReadProfileString(path(), "meshboard", "kestrel", ""), "通知.dll");
  EXPECT_EQ(ReadProfileInt(path(), "Meshboard", "IconNum", 36), 48);
  ASSERT_TRUE(DeleteProfileKey(path(), "Meshboard", "Kestrel"));
  EXPECT_EQ(ReadAll(path()), "[Meshboard]\r\nIconNum=48\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ProfileDisk, KeepsModeAndSymbolicLink) {
  fs::path real = folder_ / "real.ini";
  WriteAll(real, "[S]\r\nA=1\r\n");
  chmod(real.c_str(), 0600);
  fs::create_symlink(real, path());
  ASSERT_TRUE(WriteProfileString(path(), "S", "A", "2"));
  // Renaming a new file onto the link's name would replace the link and leave real.ini at A=1, so
  // both the link and the target are checked.
  EXPECT_TRUE(fs::is_symlink(path()));
  EXPECT_EQ(ReadAll(real), "[S]\r\nA=2\r\n");
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Every failure says why, to the caller and on the status bar, with Debug
// off as it is by default.
TEST_F(ProfileDisk, FailedWritesLeaveTheOriginalAndAreReported) {
  std::string echoed;
  SetStatusEchoHook([&](const std::string& text) { echoed = text; });
  // The echo hook is called just for messages from the UI thread, so this thread has to be
  // registered as that one.
  SetUiThread(std::this_thread::get_id());
  ASSERT_EQ(GetLogConfig().debug, 0);
  using Status = ProfileWriteResult::Status;
  auto expectFailure = [&](const std::string& file, const std::vector<ProfileWrite>& writes, Status status) {
    // Text left from the failure before would also contain the folder and hide a missing echo.
    echoed.clear();
    const ProfileWriteResult r = UpdateProfileStrings(file, writes);
    EXPECT_EQ(r.status, status) << r.message;
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message.find(folder_.string()), std::string::npos) << r.message;
    EXPECT_NE(echoed.find(folder_.string()), std::string::npos) << echoed;
  };
  // The folder does not exist: nothing can be written.
  expectFailure((folder_ / "missing" / "Config.ini").string(), {{"S", "K", "v"}}, Status::kLockFailed);
  // The "file" is a folder: it cannot be read, so it is not replaced.
  fs::create_directories(path());
  expectFailure(path(), {{"S", "K", "v"}}, Status::kReadFailed);
  EXPECT_TRUE(fs::is_directory(path()));
  // The folder has the name of the file that the next step writes, so it must go first.
  fs::remove(path());
  // A refused write leaves the file as it was; the other writes are stored.
  WriteAll(path(), "[S]\r\nK=1\r\n");
  // kRefused does not mean an untouched file: Other is stored although K was turned down.
  expectFailure(path(), {{"S", "K", "1\r\n[DB]"}, {"S", "Other", "2"}}, Status::kRefused);
  EXPECT_EQ(ReadAll(path()), "[S]\r\nK=1\r\nOther=2\r\n");
  EXPECT_FALSE(WriteProfileString(path(), "S", "K", "1\r\n[DB]"));
  EXPECT_TRUE(Leftovers().empty());
}

// A folder that may not be written holding a Config.ini that may: the file
// itself is overwritten (the same inode, mode kept, nothing left beside it).
TEST_F(ProfileDisk, FolderNotWritableWritesTheFileInPlace) {
  WritableFileInReadOnlyFolder("; kept\r\n[S]\r\nK=1\r\nKeep=me\r\n");
  struct stat before {};
  ASSERT_EQ(stat(path().c_str(), &before), 0);
  const int code = AsOrdinaryUser([&] {
    // Asked inside the child, where the reduced rights apply. If the folder can be written even
    // so, the test would show nothing and is skipped.
    if (FolderWritable()) return kNoRights;
    if (!UpdateProfileStrings(path(), {{"S", "K", "2"}, {"S", "New", "新"}}).ok()) return 1;
    if (!DeleteProfileKey(path(), "S", "Keep")) return 2;
    // A file that does not exist cannot be made there: a clear failure.
    const ProfileWriteResult created =
        UpdateProfileStrings((folder_ / "Other.ini").string(), {{"S", "K", "v"}});
    // No lock file can be made in this folder either, yet the status has to be kWriteFailed;
    // kLockFailed is what a missing folder gives.
    return created.status == ProfileWriteResult::Status::kWriteFailed ? 0 : 3;
  });
  if (code == kNoRights) GTEST_SKIP() << "cannot run as a user that the folder's permissions stop";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(path()), Gbk("; kept\r\n[S]\r\nK=2\r\nNew=新\r\n"));
  struct stat after {};
  ASSERT_EQ(stat(path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0666u);
  EXPECT_TRUE(Leftovers().empty());
}

// An overwrite in place that fails half way (here: past the file size
// limit) puts the old bytes back and says so.
TEST_F(ProfileDisk, FailedWriteInPlaceRestoresTheOldBytes) {
  // The 10 original bytes fit under the limit of 100 set below, while the new content of 1009
  // bytes does not, so the write fails but the old bytes can be put back.
  const std::string original = "[S]\r\nK=1\r\n";
  WritableFileInReadOnlyFolder(original);
  const int code = AsOrdinaryUser([&] {
    if (FolderWritable()) return kNoRights;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that can be handled.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    // The limit and the ignored signal end with the child, so later tests are not affected.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kNoRights;
    const ProfileWriteResult r = UpdateProfileStrings(path(), {{"S", "K", std::string(1000, 'x')}});
    if (r.status != ProfileWriteResult::Status::kWriteFailed) return 1;
    return r.message.find("原内容已恢复") != std::string::npos ? 0 : 2;
  });
  if (code == kNoRights) GTEST_SKIP() << "cannot run as a user that the folder's permissions stop";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(path()), original);
}

// A file too large to load is never replaced by what little was read.
TEST_F(ProfileDisk, OversizedFileIsRefused) {
  // One byte more than 64 MiB.
  const auto size = static_cast<std::uintmax_t>(64u << 20) + 1;
  WriteAll(path(), "[S]\r\nK=1\r\n");
  fs::resize_file(path(), size);  // sparse: cheap to make
  EXPECT_FALSE(WriteProfileString(path(), "S", "K", "2"));
  EXPECT_EQ(fs::file_size(path()), size);
  // K=1 stands at the very start of the file, but a file over the limit is not read in part: the
  // default comes back.
  EXPECT_EQ(ReadProfileString(path(), "S", "K", "def"), "def");
}

TEST_F(ProfileDisk, ReadOnlyFileIsNotReplaced) {
  WriteAll(path(), "[S]\r\nK=1\r\n");
  chmod(path().c_str(), 0444);
  // In a writable folder a read-only file could still be replaced by renaming another onto it, so
  // the refusal has to come from the file's own mode.
  chmod(folder_.c_str(), 0777);  // only the file itself is read-only
  const int code = AsOrdinaryUser([&] {
    if (access(path().c_str(), W_OK) == 0) return kNoRights;
    return UpdateProfileStrings(path(), {{"S", "K", "2"}}).status == ProfileWriteResult::Status::kReadOnly
               ? 0
               : 1;
  });
  if (code == kNoRights) GTEST_SKIP() << "cannot run as a user that the file's permissions stop";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(path()), "[S]\r\nK=1\r\n");
}

// Two processes writing different keys at the same time lose neither.
TEST_F(ProfileDisk, ConcurrentProcessesLoseNoKey) {
  constexpr int kWrites = 200;
  WriteAll(path(), "; shared by two writers\r\n[Kestrel]\r\nKeep=me\r\n");
  // Both processes add keys to the same section of one file. A write that started from content
  // read before the other's last change would drop that key, so reading and writing must happen
  // under one lock.
  auto writer = [&](const char* section, const char* prefix) {
    for (int i = 0; i < kWrites; ++i)
      if (!WriteProfileString(path(), section, prefix + std::to_string(i), std::to_string(i))) return 1;
    return 0;
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must end here, or it would go on as a second test runner.
  if (child == 0) _exit(writer("Meshboard", "Child"));
  int parentResult = writer("Meshboard", "Parent");
  int status = 0;
  // Waiting for the child comes before loading the file, so its last write is included.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(parentResult, 0);

  ProfileFile p = ProfileFile::Load(path());
  int lost = 0;
  for (int i = 0; i < kWrites; ++i) {
    // The default -1 equals no i, so a missing key counts as lost just like a wrong value.
    lost += p.GetInt("Meshboard", "Child" + std::to_string(i), -1) != i;
    lost += p.GetInt("Meshboard", "Parent" + std::to_string(i), -1) != i;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(p.GetString("Kestrel", "Keep", ""), "me");
  // Exactly 400 keys: a key written twice would not show in the loop above if its first value was
  // right.
  EXPECT_EQ(p.KeyNames("Meshboard").size(), 2u * kWrites);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace corvane
