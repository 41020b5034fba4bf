/*
 * Tests drawing a whole map into an image of its own and saving that image as a 16-bit BMP. The
 * nodes are placed through the fixture's map, the source struct points at that map, and the result
 * is checked pixel by pixel after adding the offset that moves the nodes to the picture's margin.
 * Further cases cover the check overlay, a map too wide to draw, the logging of a missing icon and
 * the file name extension.
 */
#include "map/render/MapPicture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "MapFixture.h"

namespace corvane {
namespace {

using test::CountColour;

class MapPictureTest : public ::testing::Test {
 protected:
  // The source borrows the fixture's map by raw pointer, so it must not be used after the fixture
  // is gone.
  MapPictureSource Source() {
    MapPictureSource s;
    s.map = f.map.get();
    return s;
  }
  test::MapFixture f;
};

// RGB555 keeps the top 5 bits of each channel.
QColor In555(QColor c) {
  // Widens 5 bits back to 8 by repeating the top bits: 0xC0 is 192, which gives 24 << 3 = 192,
  // or'ed with 6 = 198. The values 0 and 255 come out unchanged, so pure red needs no conversion
  // below.
  auto q = [](int v) { return (v >> 3) << 3 | (v >> 5); };
  return QColor(q(c.red()), q(c.green()), q(c.blue()));
}

TEST_F(MapPictureTest, FramedAroundTheNodesWithEverythingButTheGridMoved) {
  // Nodes spanning left 100 to right 500 and top 50 to bottom 300.
  NodePtr a = f.Node("192.0.2.1", 100, 66, "a");
  NodePtr b = f.Node("192.0.2.2", 468, 284, "b");
  a->nRtt = -1;
  auto picture = RenderMapPicture(Source());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), QSize(500, 316));
  EXPECT_EQ(picture->format(), QImage::Format_RGB555);
  // Offset (32 - 100, 32 - 50): node a lands at (32, 32), its red frame around it.
  EXPECT_EQ(picture->pixelColor(32 + 5, 32 + 5), In555(test::kIconColour));
  EXPECT_EQ(picture->pixelColor(31, 45), QColor(255, 0, 0));
  EXPECT_EQ(picture->pixelColor(400 + 5, 266 + 5), In555(test::kIconColour));
  // The grid stays where the view draws it.
  EXPECT_EQ(picture->pixelColor(40, 7), In555(QColor(0xC0, 0xC0, 0xC0)));
  EXPECT_EQ(picture->pixelColor(41, 7), QColor(Qt::white));

  const std::string path = f.dir.filePath("map.bmp").toStdString();
  ASSERT_TRUE(SaveMapPicture(Source(), path));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // 54 header bytes, then 2 bytes a pixel. A row is 1000 bytes, already a multiple of four, so no
  // padding is added: 316054 in all.
  ASSERT_EQ(bytes.size(), 54 + 500 * 316 * 2);
  // BMP header fields by offset: file size at 2, bits per pixel at 28, compression at 30, where 0
  // means uncompressed.
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 2), static_cast<quint32>(54 + 500 * 316 * 2));
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 16);
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 30), 0u);
  EXPECT_EQ(QImage(QString::fromStdString(path)).pixelColor(31, 45),
            QColor(0xF8, 0, 0));  // read back unscaled
}

TEST_F(MapPictureTest, PathsWithoutNumbersAndThePictureFormOfTheOverlay) {
  NodePtr local = f.Local(201);
  NodePtr a = f.Node("192.0.2.1", 401, 201, "a");
  a->crPath = 0x0000FF;
  a->nHop = 7;
  f.map->AppendReachedNode(local);
  f.map->AppendReachedNode(a);
  MapPictureSource s = Source();
  auto picture = RenderMapPicture(s);
  ASSERT_TRUE(picture);
  // local left 20 top 185 -> offset (12, -153): the segment lies at y 48.
  const int ox = 32 - 20, oy = 32 - 185;
  EXPECT_EQ(picture->pixelColor(150 + ox, 201 + oy), QColor(255, 0, 0));
  // The spot where the hop number 7 would stand, moved by the picture's offset: x 226 - 5 + 12 =
  // 233, y 196 - 153 = 43.
  const QRect number((52 + 401) / 2 - 5 + ox, 196 + oy, 8, 12);
  EXPECT_EQ(CountColour(*picture, number, Qt::black), 0);

  // Overlay: the line always, a frame only when unreachable.
  a->nRtt = 12;
  a->nLastSent = 2;
  f.map->AddChecked(a);
  s.overlay = true;
  f.settings->IsShowPingLine = 0;
  picture = RenderMapPicture(s);
  EXPECT_GT(CountColour(*picture, QRect(433 + 3 + ox, 185 + 17 + oy, 40, 14), In555(QColor(0, 128, 0))), 5);
  EXPECT_NE(picture->pixelColor(399 + ox, 190 + oy), In555(QColor(0, 128, 0)));
  a->nRtt = -1;
  picture = RenderMapPicture(s);
  EXPECT_EQ(picture->pixelColor(399 + ox, 190 + oy), QColor(255, 0, 0));
}

TEST_F(MapPictureTest, NodesFarOutsideTheAreaFailCleanly) {
  test::EchoRecorder log;
  f.Node("192.0.2.1", 100, 66, "a");
  // Close to the largest int, so the area spanning both nodes is about 1.9 billion pixels wide.
  f.Node("192.0.2.2", 1900000000, 66, "far");
  EXPECT_FALSE(RenderMapPicture(Source()));
  const std::string path = f.dir.filePath("x.bmp").toStdString();
  EXPECT_FALSE(SaveMapPicture(Source(), path));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  EXPECT_FALSE(log.Texts().empty());
}

TEST_F(MapPictureTest, AFallbackPictureIsLoggedByTheExport) {
  NodePtr n = f.Node("192.0.2.1", 100, 66, "custom");
  n->nCustomIcon = 77;  // CustomIcon/77.bmp does not exist
  test::EchoRecorder log;
  ASSERT_TRUE(RenderMapPicture(Source()));
  EXPECT_TRUE(log.HasPrefix("custom, 加载自定义图标失败: "));
}

TEST(MapPictureName, BmpIsAppendedUnlessPresent) {
  EXPECT_EQ(WithBmpExtension("/tmp/a"), "/tmp/a.bmp");
  EXPECT_EQ(WithBmpExtension("/tmp/a.BMP"), "/tmp/a.BMP");
  EXPECT_EQ(WithBmpExtension("/tmp/a.bmp.jpg"), "/tmp/a.bmp.jpg.bmp");
}

}  // namespace
}  // namespace corvane
