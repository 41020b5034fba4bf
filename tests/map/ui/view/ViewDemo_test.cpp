/*
 * Loads the demo map and its icons from the source tree into a view and checks that nodes appear
 * and that something colourful is drawn. It works on copies in the fixture's folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

#include "ViewFixture.h"

namespace corvane {
namespace {

// The installed demo map opened in a view, as the administrator sees it.
TEST(ViewDemo, TheDemoMapOpensAndIsDrawn) {
  test::ViewFixture f;
  const QString data = QString(CORVANE_SOURCE_DIR) + "/data/";
  const QString folder = QString::fromStdString(f.folder);
  for (const QString& name : QDir(data).entryList({"*.bmp", "*.mbd"}, QDir::Files))
    QFile::copy(data + name, folder + name);
  for (const QString& name : QDir(data + "icon").entryList(QDir::Files)) {
    // QFile::copy does not overwrite, so an icon of the same name already there has to go first.
    QFile::remove(folder + "icon/" + name);
    QFile::copy(data + "icon/" + name, folder + "icon/" + name);
  }
  const std::string map = (folder + "demo.mbd").toStdString();
  f.map().AddLocalNode("127.0.0.1", 300);
  ASSERT_TRUE(f.view->StartUp([&] {
    const MapLoadResult r = f.map().Load(map);
    return r && r->records > 0;
  }));
  EXPECT_GT(f.map().NodeCount(), 3u);
  QImage shot(f.view->viewport()->size(), QImage::Format_RGB32);
  f.view->viewport()->render(&shot);
  // Samples every second pixel in both directions and counts the strongly saturated ones, so a
  // blank or grey view fails.
  int coloured = 0;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) coloured += shot.pixelColor(x, y).saturation() > 80;
  EXPECT_GT(coloured, 100);
  if (const char* keep = std::getenv("CORVANE_KEEP_VIEW")) shot.save(keep);
}

}  // namespace
}  // namespace corvane
