/*
 * Tests reading picture files for backgrounds and node icons, converting them to BMP, and caching
 * node pictures. The fixture writes its input into a temporary folder, and helpers build files by
 * hand whose headers claim huge sizes or which hold several icon images. Failures are checked
 * twice: by the return value or a null image, and in many cases by the exact text the log echoes.
 * Sizes, colours and raw bytes show which image or which path through the loader was taken.
 */
#include "map/render/PictureLoader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "../../foundation/HostileFile.h"
#include "GuiTestEnvironment.h"
#include "map/render/NodePictureCache.h"

namespace corvane {
namespace {

class PictureLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApplication();
    ClearNodePictureCache();
  }
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  // The format is given apart from the name, so a file's content can disagree with its extension.
  std::string SavePicture(const char* name, const char* format, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(dir.filePath(name), format));
    return Path(name);
  }
  // The file is closed when `f` goes out of scope, so the bytes are on disk before the caller
  // opens the returned path.
  std::string WriteBytes(const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return Path(name);
  }
  QTemporaryDir dir;
};

TEST_F(PictureLoaderTest, ExtensionDecidesTheFormatWhateverItsCase) {
  test::EchoRecorder log;
  // The last two rows hold a valid picture under the wrong extension: the loader goes by the name,
  // so a BMP called .jpg fails as a JPEG. The extension .jpeg is refused although its content is
  // fine.
  struct Case {
    const char* name;
    const char* format;
    bool loads;
    const char* logged;  // prefix of the echoed text on failure
  } cases[] = {
      {"picture.JPG", "jpeg", true, nullptr},
      {"picture.jpg", "jpeg", true, nullptr},
      {"picture.Bmp", "bmp", true, nullptr},
      {"picture.gif", "bmp", false, "加载图片失败! 不支持的图片格式 "},
      {"picture.jpeg", "jpeg", false, "加载图片失败! 不支持的图片格式 "},
      {"bmpinside.jpg", "bmp", false, "加载图片失败! JPEG "},
      {"jpeginside.bmp", "jpeg", false, "加载BMP文件失败 "},
  };
  for (const Case& c : cases) {
    const std::string path = SavePicture(c.name, c.format, QSize(40, 30), Qt::green);
    // A 5 x 5 bitmap and sizes of -1 cannot be mistaken for the expected 40 x 30, so the load must
    // have replaced them.
    QImage bitmap(5, 5, QImage::Format_RGB32);
    int w = -1, h = -1;
    EXPECT_EQ(LoadPicture(path, &bitmap, w, h), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(w, 40) << c.name;
      EXPECT_EQ(h, 30) << c.name;
      EXPECT_EQ(bitmap.size(), QSize(40, 30)) << c.name;
    } else {
      EXPECT_TRUE(log.Has(std::string(c.logged) + path)) << c.name;
    }
  }
}

TEST_F(PictureLoaderTest, MissingArgumentsAndFilesAreLogged) {
  test::EchoRecorder log;
  QImage bitmap;
  int w = 0, h = 0;
  EXPECT_FALSE(LoadPicture("", &bitmap, w, h));
  EXPECT_TRUE(log.Has("加载图片失败! 图片文件为空"));
  // x.jpg does not exist either, yet the null bitmap is what gets reported.
  EXPECT_FALSE(LoadPicture(Path("x.jpg"), nullptr, w, h));
  EXPECT_TRUE(log.Has("Failed to initialize the graph interface! Bmp point is null"));
  EXPECT_FALSE(LoadPicture(Path("missing.jpg"), &bitmap, w, h));
  EXPECT_FALSE(LoadPicture(WriteBytes("text.jpg", "this is not a picture"), &bitmap, w, h));
  EXPECT_FALSE(LoadPicture(WriteBytes("empty.bmp", ""), &bitmap, w, h));
  EXPECT_TRUE(log.Has("加载图片失败! JPEG " + Path("text.jpg")));
  EXPECT_TRUE(log.Has("加载BMP文件失败 " + Path("empty.bmp")));
}

// A JPEG whose frame header claims `w` x `h` (its data ends early).
QByteArray JpegClaiming(int w, int h) {
  QImage small(16, 16, QImage::Format_RGB32);
  small.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "jpeg");
  // FF C0 marks the baseline frame header. After the marker come a 2-byte length and a 1-byte
  // precision, which puts the height at +5 and the width at +7, both big-endian 16-bit values.
  const int sof = static_cast<int>(bytes.indexOf(QByteArray("\xFF\xC0", 2)));
  EXPECT_GT(sof, 0);
  qToBigEndian<quint16>(static_cast<quint16>(h), bytes.data() + sof + 5);
  qToBigEndian<quint16>(static_cast<quint16>(w), bytes.data() + sof + 7);
  return bytes;
}

// A BMP header of `w` x `h` at 24 bits with no pixels after it.
QByteArray BmpClaiming(int w, int h) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header, with all numbers
  // little-endian. The file size at offset 2 is filled in as if the pixels were there: for 20000 x
  // 20000 it is 54 + 1,200,000,000, which fits in 32 bits.
  QByteArray b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  qToLittleEndian<quint32>(54 + static_cast<quint32>(w) * h * 3, b.data() + 2);
  qToLittleEndian<quint32>(54, b.data() + 10);
  qToLittleEndian<quint32>(40, b.data() + 14);
  qToLittleEndian<qint32>(w, b.data() + 18);
  qToLittleEndian<qint32>(h, b.data() + 22);
  qToLittleEndian<quint16>(1, b.data() + 26);
  qToLittleEndian<quint16>(24, b.data() + 28);
  return b;
}

TEST_F(PictureLoaderTest, HugePicturesKeepMemoryBounded) {
  test::EchoRecorder log;
  const std::string jpeg = WriteBytes("huge.jpg", JpegClaiming(20000, 20000));
  const std::string bmp = WriteBytes("huge.bmp", BmpClaiming(20000, 20000));
  QImage bitmap;
  int w = 0, h = 0;
  // Without a clip the decode would take 1.6 GB: refused.
  EXPECT_FALSE(LoadPicture(jpeg, &bitmap, w, h));
  EXPECT_TRUE(log.Has("加载图片失败! JPEG " + jpeg));
  // As a background: only the part inside the map area is decoded.
  ASSERT_TRUE(LoadPicture(jpeg, &bitmap, w, h, QSize(2600, 1600)));
  // The reported size is the clipped one, not the 20000 x 20000 of the header.
  EXPECT_EQ(QSize(w, h), QSize(2600, 1600));
  EXPECT_EQ(bitmap.size(), QSize(2600, 1600));
  // A BMP cannot be decoded in part: refused either way.
  EXPECT_FALSE(LoadPicture(bmp, &bitmap, w, h, QSize(2600, 1600)));
  EXPECT_TRUE(log.Has("加载BMP文件失败 " + bmp));
  EXPECT_TRUE(LoadNodePicture(bmp, false, QSize(32, 32)).isNull());
}

TEST_F(PictureLoaderTest, ConvertWritesABmpOrCopies) {
  const std::string jpeg = SavePicture("c.jpg", "jpeg", QSize(33, 10), Qt::red);
  const std::string bmp = SavePicture("c.bmp", "bmp", QSize(30, 20), Qt::red);
  ASSERT_TRUE(ConvertPicture(jpeg, Path("out1.bmp"), 0, 0));
  // With target size 0, 0 the picture keeps its own size, rounded up to multiples of four: 33 x 10
  // becomes 36 x 12.
  EXPECT_EQ(QImage(dir.filePath("out1.bmp")).size(), QSize(36, 12));
  ASSERT_TRUE(ConvertPicture(bmp, Path("out2.bmp"), 0, 0));  // copied as it is
  QFile a(QString::fromStdString(bmp)), b(dir.filePath("out2.bmp"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  // A BMP without a target size is copied byte for byte, so its width of 30 is not rounded up.
  EXPECT_EQ(a.readAll(), b.readAll());
  ASSERT_TRUE(ConvertPicture(bmp, Path("out2.bmp"), 10, 10));  // overwrites
  // Giving a size means a real conversion even for a BMP, and the rounding applies again: 10
  // becomes 12.
  EXPECT_EQ(QImage(dir.filePath("out2.bmp")).size(), QSize(12, 12));
  // Converting a file onto itself keeps it.
  ASSERT_TRUE(ConvertPicture(bmp, bmp, 0, 0));
  // Source and target are one file here; opening the target for writing first would have emptied
  // the source.
  EXPECT_EQ(QImage(QString::fromStdString(bmp)).size(), QSize(30, 20));

  test::EchoRecorder log;
  EXPECT_FALSE(ConvertPicture("", Path("o.bmp"), 0, 0));
  EXPECT_TRUE(log.Has("加载图片失败! 图片文件为空"));
  // a.png was never created, so the extension is judged before the file is looked for.
  EXPECT_FALSE(ConvertPicture(Path("a.png"), Path("o.bmp"), 0, 0));
  EXPECT_TRUE(log.Has("加载图片失败! 不支持的图片格式 " + Path("a.png")));
}

// An .ico file holding one picture per size, each filled with its colour.
QByteArray IconFile(const std::vector<std::pair<int, QColor>>& images) {
  // Qt's writer is used for one image at a time, and the single files are then merged. An icon
  // file is a 6-byte header with type and count, one 16-byte directory entry per image, and then
  // the image data.
  std::vector<QByteArray> singles;
  for (const auto& [side, colour] : images) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "ico"));
    singles.push_back(bytes);
  }
  const int count = static_cast<int>(singles.size());
  QByteArray out(6, '\0');
  qToLittleEndian<quint16>(1, out.data() + 2);
  qToLittleEndian<quint16>(static_cast<quint16>(count), out.data() + 4);
  QByteArray data;
  for (const QByteArray& s : singles) {
    QByteArray entry = s.mid(6, 16);
    // Each entry stores where its data starts, at byte 12 of the entry. With three images the
    // first starts at 6 + 16 * 3 = 54, and each later one starts after the data already gathered.
    qToLittleEndian<quint32>(static_cast<quint32>(6 + 16 * count + data.size()), entry.data() + 12);
    out.append(entry);
    // In a single-image file the entry begins at byte 6, so its data offset is at 18; everything
    // from there to the end belongs to that image.
    data.append(s.mid(qFromLittleEndian<quint32>(s.constData() + 18)));
  }
  return out + data;
}

// A FIFO named as a background or node picture hung the program in open(),
// deaf to SIGTERM; a folder is no picture either.
TEST_F(PictureLoaderTest, AFifoOrFolderAsThePictureFailsAtOnce) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> loads;
  };
  const Case cases[] = {
      {"bg.jpg", [](const std::string& p) { QImage b; int w = 0, h = 0; return LoadPicture(p, &b, w, h); }},
      {"bg.bmp", [](const std::string& p) { QImage b; int w = 0, h = 0; return LoadPicture(p, &b, w, h); }},
      {"icon.ico", [](const std::string& p) { return !LoadNodePicture(p, true, QSize(32, 32)).isNull(); }},
      {"node.bmp", [](const std::string& p) { return !LoadNodePicture(p, false, QSize(32, 32)).isNull(); }},
      {"copy.bmp", [this](const std::string& p) { return ConvertPicture(p, Path("out.bmp"), 0, 0); }},
      {"scaled.jpg", [this](const std::string& p) { return ConvertPicture(p, Path("out.bmp"), 8, 8); }},
  };
  for (test::Hostile kind : {test::Hostile::kFifo, test::Hostile::kDirectory}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::HostileName(kind)) + " as " + c.name);
      const std::string path = Path(c.name);
      ASSERT_TRUE(test::MakeHostile(path, kind));
      // Starts as true, so the check below passes only if the loader really ran to its end and
      // reported failure.
      bool loaded = true;
      EXPECT_TRUE(test::ReturnsWithoutWaiting(path, [&] { loaded = c.loads(path); })) << "the loader waited";
      EXPECT_FALSE(loaded);
      EXPECT_FALSE(QFile::exists(dir.filePath("out.bmp")));
    }
  }
}

TEST_F(PictureLoaderTest, NodePicturesAtIconSize) {
  // Each size has its own colour, so the colour of a loaded pixel tells which image was picked.
  const std::string icon =
      WriteBytes("multi.ico", IconFile({{16, Qt::red}, {32, Qt::green}, {48, Qt::blue}}));
  QImage picture = LoadNodePicture(icon, true, QSize(32, 32));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(32, 32));
  EXPECT_EQ(picture.pixelColor(16, 16), QColor(Qt::green));
  EXPECT_EQ(LoadNodePicture(icon, true, QSize(48, 48)).pixelColor(1, 1), QColor(Qt::blue));

  const std::string bmp = SavePicture("node.bmp", "bmp", QSize(10, 10), Qt::yellow);
  picture = LoadNodePicture(bmp, false, QSize(32, 24));
  // The 10 x 10 picture is stretched to exactly 32 x 24, without keeping its proportions; the
  // yellow far corner shows that no part is left unfilled.
  EXPECT_EQ(picture.size(), QSize(32, 24));
  EXPECT_EQ(picture.pixelColor(31, 23), QColor(Qt::yellow));

  EXPECT_TRUE(LoadNodePicture(Path("none.ico"), true, QSize(32, 32)).isNull());
  EXPECT_TRUE(LoadNodePicture(WriteBytes("bad.ico", "\0\0\1\0\1\0garbage"), true, QSize(32, 32)).isNull());
  EXPECT_TRUE(LoadNodePicture(icon, false, QSize(32, 32)).isNull());  // an icon is not a bitmap
}

TEST_F(PictureLoaderTest, CacheForgetsFailuresSoALaterFileLoads) {
  const std::string path = Path("later.bmp");
  // The first lookup fails because the file does not exist yet. If that null result were kept
  // under the path, the second lookup would fail too.
  EXPECT_TRUE(CachedNodePicture(path, false, QSize(32, 32)).isNull());
  SavePicture("later.bmp", "bmp", QSize(32, 32), Qt::cyan);
  EXPECT_FALSE(CachedNodePicture(path, false, QSize(32, 32)).isNull());
}

}  // namespace
}  // namespace corvane
