/*
 * Checks the bitmap writers against the raw bytes they produce. SaveBmpToFile writes 24 bit files
 * whose sides are rounded up to multiples of four, and EncodeBmp16 returns a 16 bit file in
 * memory. Both go through the same header check, and further tests cover refused input and files
 * that must survive a failed save.
 */
#include "map/render/BmpWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "GuiTestEnvironment.h"

namespace corvane {
namespace {

quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// A file that cannot be opened gives an empty array, which the size check in ExpectHeader then
// reports.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every header field the writers fill, for a picture of w x h at bpp.
void ExpectHeader(const QByteArray& file, int w, int h, int bpp) {
  // The reads below do not check their bounds, so a shorter file must stop here.
  ASSERT_GE(file.size(), 54);
  EXPECT_EQ(file.left(2), QByteArray("BM"));
  // For 36 x 12 at 24 bits this is 54 + 1296 = 1350. No row padding enters the sum, because a
  // width that is a multiple of four already fills whole 32 bit words.
  EXPECT_EQ(U32(file, 2), static_cast<quint32>(54 + w * h * bpp / 8));
  EXPECT_EQ(U32(file, 6), 0u);  // two reserved words
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 14), 40u);
  EXPECT_EQ(static_cast<int>(U32(file, 18)), w);
  EXPECT_EQ(static_cast<int>(U32(file, 22)), h);
  EXPECT_EQ(U16(file, 26), 1);
  EXPECT_EQ(U16(file, 28), bpp);
  for (int at = 30; at < 54; at += 4) EXPECT_EQ(U32(file, at), 0u) << "info header byte " << at;
  EXPECT_EQ(file.size(), 54 + w * h * bpp / 8);
}

class BmpWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureGuiApplication(); }
  QTemporaryDir dir;
};

TEST_F(BmpWriterTest, ThirtyThreeByTenIsWrittenAsThirtySixByTwelve) {
  QImage source(33, 10, QImage::Format_RGB32);
  source.fill(QColor(10, 20, 30));
  // Rows are stored from the bottom up, so the pixel at row 9 comes right after the 54 header
  // bytes. It must keep its exact colour although the picture grows.
  source.setPixelColor(0, 9, QColor(200, 100, 50));  // bottom-left: first pixel of the file
  const QString path = dir.filePath("p.bmp");
  ASSERT_TRUE(SaveBmpToFile(&source, path.toStdString(), 0, 0));
  const QByteArray file = ReadAll(path);
  ExpectHeader(file, 36, 12, 24);
  EXPECT_EQ(file.size(), 54 + 36 * 12 * 3);
  // Bottom-up, blue-green-red.
  EXPECT_EQ(static_cast<unsigned char>(file[54]), 50);
  EXPECT_EQ(static_cast<unsigned char>(file[55]), 100);
  EXPECT_EQ(static_cast<unsigned char>(file[56]), 200);
  // The picture reads back at its written size.
  QImage back(path);
  EXPECT_EQ(back.size(), QSize(36, 12));
}

TEST_F(BmpWriterTest, GivenSidesAreUsedRoundedUp) {
  QImage source(8, 8, QImage::Format_RGB32);
  source.fill(Qt::red);
  struct Case {
    // One side of zero or less discards both given sides, and the source's 8 x 8 is used.
    // Otherwise each side is rounded up by itself: 17 x 5 becomes 20 x 8.
    int w, h, wantW, wantH;
  } cases[] = {{16, 16, 16, 16}, {17, 5, 20, 8}, {0, 9, 8, 8}, {9, 0, 8, 8}, {-4, 9, 8, 8}};
  for (const Case& c : cases) {
    const QString path = dir.filePath("s.bmp");
    ASSERT_TRUE(SaveBmpToFile(&source, path.toStdString(), c.w, c.h));
    ExpectHeader(ReadAll(path), c.wantW, c.wantH, 24);
  }
}

TEST_F(BmpWriterTest, MissingInputIsRefusedAndLogged) {
  // Has to exist before the calls, as it collects what they log: one entry for each of the three
  // refusals.
  test::EchoRecorder log;
  QImage source(4, 4, QImage::Format_RGB32);
  QImage empty;
  EXPECT_FALSE(SaveBmpToFile(nullptr, dir.filePath("a.bmp").toStdString(), 0, 0));
  EXPECT_FALSE(SaveBmpToFile(&empty, dir.filePath("a.bmp").toStdString(), 0, 0));
  EXPECT_FALSE(SaveBmpToFile(&source, "", 0, 0));
  EXPECT_EQ(log.Texts().size(), 3u);
  EXPECT_TRUE(log.Has("SaveBmpToFile: input is null"));
  EXPECT_FALSE(QFile::exists(dir.filePath("a.bmp")));
}

TEST_F(BmpWriterTest, AFailedWriteLeavesTheOldFile) {
  QImage source(4, 4, QImage::Format_RGB32);
  source.fill(Qt::blue);
  EXPECT_FALSE(SaveBmpToFile(&source, dir.filePath("no/such/folder/x.bmp").toStdString(), 0, 0));
  // A side beyond the limit is refused before anything is written.
  const QString path = dir.filePath("keep.bmp");
  ASSERT_TRUE(SaveBmpToFile(&source, path.toStdString(), 0, 0));
  const QByteArray before = ReadAll(path);
  // The path is valid and the file exists, so only the width can be the reason for the refusal.
  // The old content must stay the same byte for byte.
  EXPECT_FALSE(SaveBmpToFile(&source, path.toStdString(), 2000000000, 4));
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(BmpWriterTest, SixteenBitPictureIsFiveFiveFive) {
  QImage source(4, 2, QImage::Format_RGB32);
  source.fill(Qt::white);
  source.setPixelColor(0, 1, QColor(0xC0, 0xC0, 0xC0));
  source.setPixelColor(1, 1, QColor(255, 0, 0));
  const QByteArray file = EncodeBmp16(source);
  ExpectHeader(file, 4, 2, 16);
  // 0xC0 is 192, and 192 / 8 = 24 in each channel, which gives 0x6318.
  EXPECT_EQ(U16(file, 54), (24 << 10) | (24 << 5) | 24);  // 0xC0 keeps its top 5 bits
  EXPECT_EQ(U16(file, 56), 31 << 10);
  // A row is 4 pixels of 2 bytes, so the second stored row starts 8 bytes on. White sets all
  // fifteen colour bits and leaves the top bit clear.
  EXPECT_EQ(U16(file, 54 + 8), 0x7FFF);  // the top row follows: white
}

}  // namespace
}  // namespace corvane
