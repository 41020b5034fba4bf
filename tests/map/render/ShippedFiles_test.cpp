// The files the build installs for the map window: the node icons of
// data/icon/ as the node picture loader reads them, and the user guide that
// the default HelpFile names.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/AppSettings.h"
#include "foundation/IconList.h"
#include "map/NodePictures.h"
#include "map/render/PictureLoader.h"

namespace corvane {
namespace {

std::vector<std::string> ShippedIconNames() {
  std::vector<std::string> names = LoadIconList(CORVANE_SOURCE_DIR "/data/icon.dat");
  names.push_back(kDefaultIconName);
  return names;
}

std::string IconFile(const std::string& name) { return CORVANE_SOURCE_DIR "/data/icon/" + name + ".ico"; }

// A pixel whose colour a user would read as a node state (the red, amber
// and green frames of the map): clearly saturated and in one of those hues.
bool LooksLikeStateColour(QRgb pixel) {
  if (qAlpha(pixel) < 128) return false;
  const QColor c = QColor::fromRgb(pixel);
  if (c.hsvSaturation() < 110 || c.value() < 90) return false;
  const int hue = c.hsvHue();
  return hue <= 65 || hue >= 330 || (hue >= 80 && hue <= 160);
}

TEST(ShippedIcons, EveryKindLoadsInBothSizesAndIsItsOwnPicture) {
  const std::vector<std::string> names = ShippedIconNames();
  ASSERT_GE(names.size(), 37u);
  std::map<QByteArray, std::string> seen;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    QImageReader reader(QString::fromStdString(IconFile(name)), "ico");
    std::set<int> sides;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) sides.insert(reader.size().width());
    EXPECT_EQ(sides, (std::set<int>{32, 48})) << "an image drawn for each node size";
    for (int side : {32, 48}) {
      const QImage image = LoadNodePicture(IconFile(name), true, QSize(side, side));
      ASSERT_FALSE(image.isNull());
      int opaque = 0, state = 0;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const QRgb p = image.pixel(x, y);
          opaque += qAlpha(p) >= 128;
          state += LooksLikeStateColour(p);
        }
      EXPECT_GT(opaque, side * side / 8) << "a picture, not an empty square";
      EXPECT_LT(state, side * side / 50) << "a base colour that reads as a state";
      if (side == 32) {
        const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const auto [it, fresh] = seen.emplace(bits, name);
        EXPECT_TRUE(fresh) << "same picture as " << it->second;
      }
    }
  }
}

TEST(ShippedGuide, DefaultHelpFileIsTheInstalledGuideWithAllItsLinks) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  const AppSettings settings(empty.path().toStdString() + "/");
  ASSERT_FALSE(settings.HelpFile.empty());
  const QString index = QStringLiteral(CORVANE_BIN_DIR "/") + QString::fromStdString(settings.HelpFile);
  ASSERT_TRUE(QFile::exists(index)) << index.toStdString();

  // Every page and picture the guide refers to is installed beside it.
  const QDir folder = QFileInfo(index).dir();
  const QRegularExpression reference(QStringLiteral(R"((?:href|src)="([^"#:]+)(?:#[^"]*)?")"));
  int pages = 0, references = 0;
  for (const QString& page : folder.entryList({QStringLiteral("*.html")}, QDir::Files)) {
    QFile file(folder.filePath(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ++pages;
    for (const auto& match : reference.globalMatch(QString::fromUtf8(file.readAll()))) {
      ++references;
      EXPECT_TRUE(QFile::exists(folder.filePath(match.captured(1))))
          << page.toStdString() << " -> " << match.captured(1).toStdString();
    }
  }
  EXPECT_GE(pages, 9) << "the index and a page per topic";
  EXPECT_GT(references, pages);
}

}  // namespace
}  // namespace corvane
