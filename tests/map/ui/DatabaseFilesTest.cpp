// Meshboard keeps the embedded database open while it shows its file
// dialogs and loads the files a user names. Nothing but the driver may open
// the database's files in that process: closing such a descriptor drops the
// process's SQLite locks, the next program to close the database then
// deletes the WAL that Meshboard still writes into, and rows are lost.
//
// The process here plays Meshboard (offscreen): the result database opened
// as at start-up, the program's own dialogs in the program folder, its own
// loaders. inotify sees every open of the database's files; `mbtool` is the
// second program on the same file; sqlite3 (the command-line program) is
// the judge of what reached the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/AppSettings.h"
#include "foundation/DatabaseFiles.h"
#include "map/NetMap.h"
#include "map/render/BmpWriter.h"
#include "map/render/PictureLoader.h"
#include "map/ui/MapWindow.h"
#include "map/ui/view/ViewPrompts.h"
#include "records/RecordsStartup.h"

namespace fs = std::filesystem;
using namespace corvane;

extern char** environ;

namespace {

const fs::path& Home() {
  static const fs::path home = fs::temp_directory_path() / ("meshboard_dbfiles_" + std::to_string(getpid()));
  return home;
}

std::string DbPath() { return (Home() / "Corvane.db").string(); }

AppSettings& TestSettings() {
  static AppSettings settings(Home().string() + "/");
  return settings;
}

class DbFilesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::remove_all(Home());
    fs::create_directories(Home() / "bg");
    setenv("CORVANE_HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Home() / "xdg").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "database_files_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { fs::remove_all(Home()); }

 private:
  QApplication* app_ = nullptr;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DbFilesEnvironment);

// Runs a program with an argument vector, `input` on its standard input;
// its standard output, or "exit N" when it failed.
std::string RunProgram(std::vector<std::string> args, const std::string& input = "") {
  const std::string in = (Home() / ".stdin").string(), out = (Home() / ".stdout").string();
  std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "not started";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::ifstream result(out, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(result)), {});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  return text;
}

std::string Sql(const std::string& query) { return RunProgram({"sqlite3", DbPath(), query}); }

// The names of the database's files that were opened since the watch began.
class OpenWatch {
 public:
  OpenWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, Home().c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd_); }
  std::set<std::string> DatabaseFilesOpened() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0 && std::string(event->name).rfind("Corvane.db", 0) == 0) names.insert(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_ = -1;
};

// Shows one of the program's file dialogs until its folder is listed and
// every listed file has been looked at, then cancels it.
// Shows the dialog `open` opens for about a second, cancels it and returns
// the folder it showed.
QString ShowAndCancel(const std::function<QString()>& open) {
  bool shown = false;
  QString folder;
  QTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = true;
    folder = dialog->directory().absolutePath();
    // About a second on screen: the folder's entries are fetched on Qt's
    // gatherer thread well within it.
    if (++ticks >= 50) dialog->reject();
  });
  timer.start(20);
  const QString chosen = open();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(chosen.isEmpty());
  return folder;
}

PingRow Row(int i) {
  PingRow row;
  row.hostIp = "192.0.2." + std::to_string(i);
  row.checkedAt = 1700000000 + i;
  row.sent = 4;
  row.nodeName = "node" + std::to_string(i);
  return row;
}

class DatabaseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(DbPath());
    fs::remove(DbPath() + "-wal");
    fs::remove(DbPath() + "-shm");
    startup_ = StartRecords("Default", "", "", Home().string());
    ASSERT_TRUE(startup_.resultDb && startup_.resultDb->IsOpen());
    Record(0, 5);  // the WAL and its index are open now
  }
  void TearDown() override {
    if (startup_.resultDb) startup_.resultDb->Close();
  }
  void Record(int from, int to) {
    for (int i = from; i < to; ++i) startup_.resultDb->RecordPing(Row(i));
    ASSERT_TRUE(startup_.resultDb->WaitIdle(std::chrono::seconds(10)));
  }
  // Other programs on the file write and exit while this one writes too,
  // then this one closes: every row of all of them must be in the file, and
  // the file sound. (With this process's locks gone, each other program
  // takes itself for the last one, checkpoints and deletes the WAL; this one
  // goes on in the deleted WAL and at its close copies its stale pages over
  // theirs.)
  void ExpectNothingLost() {
    for (const char* name : {"second1", "second2", "second3"})
      EXPECT_EQ(RunProgram({CORVANE_BIN_DIR "/mbtool", "db", "adduser", name, "--folder", Home().string()}, "pw\n"),
                std::string("account '") + name + "' added with rights mask 63");
    Record(5, 10);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Sql("INSERT INTO PingInfo (HostIP, SendPackets) VALUES ('198.51.100.1', 4)"), "");
    Record(10, 15);
    startup_.resultDb->Close();
    EXPECT_EQ(Sql("SELECT count(*) FROM PingInfo WHERE HostIP LIKE '192.0.2.%'"), "15");
    EXPECT_EQ(Sql("SELECT count(*) FROM PingInfo WHERE HostIP = '198.51.100.1'"), "3");
    EXPECT_EQ(Sql("SELECT count(*) FROM admin WHERE UserName LIKE 'second%'"), "3");
    EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
  }

  RecordsStartup startup_;
};

TEST_F(DatabaseFilesTest, FileDialogsInTheProgramFolderNeverOpenTheDatabase) {
  const QString folder = QString::fromStdString(Home().string());
  const std::vector<std::pair<const char*, std::function<QString()>>> dialogs = {
      // First: a dialog given no folder, before any other was visited.
      {"另存为图片", [] { return DefaultViewPrompts().saveFile(nullptr, "Bmp Files(*.bmp)"); }},
      {"打开", [] { return ChooseMapFile(nullptr, false); }},
      {"另存为", [] { return ChooseMapFile(nullptr, true); }},
      {"加载背景",
       [&] { return DefaultViewPrompts().openFile(nullptr, "JPEG Files(*.jpg);;BMP Files(*.bmp)", folder); }},
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(Home() / "bg");  // dialogs without a folder start in the program folder all the same
  for (const auto& [name, open] : dialogs) {
    OpenWatch watch;
    EXPECT_EQ(ShowAndCancel(open).toStdString(), folder.toStdString()) << name;
    EXPECT_EQ(watch.DatabaseFilesOpened(), std::set<std::string>{}) << name;
  }
  fs::current_path(cwd);
  ExpectNothingLost();
}

// A user can type any name into a dialog or drop any file: the database's
// files are refused before anything opens them.
TEST_F(DatabaseFilesTest, LoadersRefuseTheDatabaseFiles) {
  const std::string db = DbPath();
  ASSERT_TRUE(fs::exists(db + "-wal"));
  fs::create_symlink(db, Home() / "link.jpg");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const std::vector<std::pair<std::string, std::function<bool()>>> paths = {
      {"map load", [&] { return CNetMap(TestSettings()).Load(db).ok(); }},
      {"map load of the WAL", [&] { return CNetMap(TestSettings()).Load(db + "-wal").ok(); }},
      {"map save over the database", [&] { return CNetMap(TestSettings()).Save(db).ok(); }},
      {"background through a link", [&] {
         QImage image;
         int w = 0, h = 0;
         return LoadPicture((Home() / "link.jpg").string(), &image, w, h);
       }},
      {"picture converted from the database",
       [&] { return ConvertPicture(db + "-shm", (Home() / "bg" / "x.bmp").string(), 0, 0); }},
      {"picture saved over the database", [&] { return SaveBmpToFile(&picture, db, 0, 0); }},
  };
  for (const auto& [name, run] : paths) {
    OpenWatch watch;
    EXPECT_FALSE(run()) << name;
    EXPECT_EQ(watch.DatabaseFilesOpened(), std::set<std::string>{}) << name;
  }
  fs::remove(Home() / "link.jpg");
  ExpectNothingLost();
}

}  // namespace
