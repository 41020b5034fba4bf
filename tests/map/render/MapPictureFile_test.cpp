/*
 * Tests turning a map file into a picture file, once through the library call and once through the
 * mbtool program. Each test gets a temporary program folder filled from the source tree's data
 * folder, and the settings object is built on that folder. The pictures written by the two routes
 * are compared byte for byte, and input that cannot be read must give an error and leave no output
 * file.
 */
#include "map/render/MapPictureFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "GuiTestEnvironment.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/render/NodePictureCache.h"

namespace corvane {
namespace {

// A program folder with the installed pictures, icons and the demo map.
class MapPictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApplication();
    // Starts with an empty picture cache, so no picture kept by an earlier test stands in for one
    // from this test's folder.
    ClearNodePictureCache();
    const QString data = QString(CORVANE_SOURCE_DIR) + "/data/";
    folder = dir.path() + "/";
    QDir().mkpath(folder + "icon");
    for (const QString& name : QDir(data).entryList({"*.bmp", "*.mbd", "icon.dat"}, QDir::Files))
      QFile::copy(data + name, folder + name);
    for (const QString& name : QDir(data + "icon").entryList(QDir::Files))
      QFile::copy(data + "icon/" + name, folder + "icon/" + name);
    settings = std::make_unique<AppSettings>(folder.toStdString());
    SetUiThread(std::this_thread::get_id());  // as a program's main() does
    settings->rightsMask = 0;
  }
  // Declared before the settings, so it is destroyed after them and the folder still exists while
  // they go.
  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<AppSettings> settings;
};

TEST_F(MapPictureFileTest, TheDemoMapBecomesAPicture) {
  const std::string out = (folder + "demo.bmp").toStdString();
  std::string error;
  ASSERT_TRUE(WriteMapPictureFile(*settings, (folder + "demo.mbd").toStdString(), out, error)) << error;
  QImage picture(QString::fromStdString(out));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width() % 4, 0);
  EXPECT_EQ(picture.height() % 4, 0);
  int coloured = 0;
  // Looks at every second pixel of every second row, a quarter of the picture. White and grey have
  // saturation 0, so the page and its grid add nothing to the count.
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2) {
      const QColor c = picture.pixelColor(x, y);
      if (c.saturation() > 80) ++coloured;
    }
  EXPECT_GT(coloured, 100);  // icons and paths, not only a white page with a grid
  // The temporary folder goes away with the test; naming a path in this variable keeps a copy to
  // look at.
  if (const char* keep = std::getenv("CORVANE_KEEP_PICTURE")) picture.save(keep);
}

TEST_F(MapPictureFileTest, BadMapsAreReportedAndNothingIsWritten) {
  QFile junk(folder + "junk.mbd");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a map at all");
  junk.close();
  // Three ways to fail: a file with the wrong content, a missing file and a folder.
  struct Case {
    QString map;
  } cases[] = {{folder + "junk.mbd"}, {folder + "missing.mbd"}, {folder}};
  for (const Case& c : cases) {
    std::string error;
    const std::string out = (folder + "out.bmp").toStdString();
    EXPECT_FALSE(WriteMapPictureFile(*settings, c.map.toStdString(), out, error)) << c.map.toStdString();
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  }
}

TEST_F(MapPictureFileTest, MbtoolWritesTheSamePicture) {
  const QString mbtool = QString(CORVANE_BIN_DIR) + "/mbtool";
  if (!QFile::exists(mbtool)) GTEST_SKIP() << "mbtool is not built";
  QProcess run;
  run.start(mbtool, {"map", "picture", folder + "demo.mbd", folder + "tool.bmp", "--folder", folder});
  ASSERT_TRUE(run.waitForFinished(30000));
  const QString err = QString::fromUtf8(run.readAllStandardError());
  // Exit code 2 without the word "picture" in the error text is taken as an unknown command and
  // skips the test; other non-zero codes fail below.
  if (run.exitCode() == 2 && !err.contains("picture"))
    GTEST_SKIP() << "this mbtool has no map picture command yet";
  ASSERT_EQ(run.exitCode(), 0) << err.toStdString();
  std::string error;
  ASSERT_TRUE(WriteMapPictureFile(*settings, (folder + "demo.mbd").toStdString(),
                                  (folder + "lib.bmp").toStdString(), error));
  QFile a(folder + "tool.bmp"), b(folder + "lib.bmp");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  // A map that cannot be read: exit code 1, no file.
  run.start(mbtool, {"map", "picture", folder + "none.mbd", folder + "none.bmp", "--folder", folder});
  ASSERT_TRUE(run.waitForFinished(30000));
  EXPECT_EQ(run.exitCode(), 1);
  EXPECT_FALSE(QFile::exists(folder + "none.bmp"));
}

}  // namespace
}  // namespace corvane
