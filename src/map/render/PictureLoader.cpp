/*
 * Turns picture files into images in memory or into BMP files, refusing a decode whose announced
 * size exceeds kMaxPictureBytes. The readers work on a QFile opened by OpenPicture and ask for the
 * size before the pixels are read. Background loading and conversion share Decode and choose the
 * format by extension, while node pictures take it from the caller's flag. A BMP converted without
 * both sides skips decoding and is copied as a file. No state is kept between calls.
 */
#include "map/render/PictureLoader.h"

#include <QFile>
#include <QImageReader>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "map/render/BmpWriter.h"
#include "foundation/DatabaseFiles.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"

namespace corvane {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The picture file opened for the reader: a FIFO, device or directory at the
// name gives a closed file (the reader then fails as for a bad picture).
bool OpenPicture(const std::string& path, QFile& file) {
  if (RefuseHeldDatabaseFile(path)) return false;
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    // Saved first, because the calls that build and write the log line may change errno.
    const int error = errno;
    if (error != ENOENT) MB_WARNING(false, "图片文件无法读取: %s (%s)", path.c_str(), RegularFileErrorText(error).c_str());
    return false;
  }
  // AutoCloseHandle hands the descriptor to the QFile; only when open fails is it still ours to
  // close.
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

// The cast makes the whole product 64-bit. At 4 bytes a pixel, 8192 x 8192 is exactly 256 MB and
// passes; one more column is refused.
bool TooLarge(QSize size) { return static_cast<qint64>(size.width()) * size.height() * 4 > kMaxPictureBytes; }

// Decodes with the named format only (a ".jpg" holding something else fails).
QImage Decode(const std::string& path, const char* format, QSize clip) {
  QFile file;
  if (!OpenPicture(path, file)) return QImage();
  QImageReader reader(&file, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (size.isValid() && TooLarge(size)) {
    // The clip matters only for a picture over the bound; a smaller one is decoded whole. A 20000
    // x 10000 JPEG (800 MB) with a 2600 x 1600 clip decodes about 17 MB.
    if (clip.isEmpty() || !reader.supportsOption(QImageIOHandler::ClipRect)) return QImage();
    const QRect part(0, 0, std::min(size.width(), clip.width()), std::min(size.height(), clip.height()));
    if (TooLarge(part.size())) return QImage();
    reader.setClipRect(part);
  }
  return reader.read();
}

}  // namespace

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/a.b/pic" gives "", "/a.b/PIC.JPG" gives
  // ".jpg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The outputs are written only on success, so a failed load leaves the caller's previous picture
// and sizes intact. The reported size is that of the decoded image, so a clipped picture reports
// its clipped size.
bool LoadPicture(const std::string& path, QImage* bitmap, int& width, int& height, QSize clip) {
  if (path.empty()) {
    MB_ERROR(true, "加载图片失败! 图片文件为空");
    return false;
  }
  if (!bitmap) {
    MB_ERROR(true, "Failed to initialize the graph interface! Bmp point is null");
    return false;
  }
  const std::string ext = LowerExtension(path);
  if (ext == ".jpg") {
    QImage image = Decode(path, "jpeg", clip);
    if (image.isNull()) {
      MB_ERROR(true, "加载图片失败! JPEG %s", path.c_str());
      return false;
    }
    *bitmap = image.convertToFormat(QImage::Format_RGB32);
  } else if (ext == ".bmp") {
    QImage image = Decode(path, "bmp", clip);
    if (image.isNull()) {
      MB_ERROR(true, "加载BMP文件失败 %s", path.c_str());
      return false;
    }
    *bitmap = image.convertToFormat(QImage::Format_RGB32);
  } else {
    MB_ERROR(true, "加载图片失败! 不支持的图片格式 %s", path.c_str());
    return false;
  }
  width = bitmap->width();
  height = bitmap->height();
  return true;
}

bool ConvertPicture(const std::string& source, const std::string& target, int width, int height) {
  if (source.empty()) {
    MB_WARNING(true, "加载图片失败! 图片文件为空");
    return false;
  }
  const std::string ext = LowerExtension(source);
  if (ext == ".jpg") {
    QImage image = Decode(source, "jpeg", QSize());
    if (image.isNull()) {
      MB_ERROR(true, "加载图片失败! JPEG %s", source.c_str());
      return false;
    }
    return SaveBmpToFile(&image, target, width, height);
  }
  if (ext == ".bmp") {
    // One side alone counts as none: the BMP is then copied unscaled.
    if (width != 0 && height != 0) {
      QImage image = Decode(source, "bmp", QSize());
      if (image.isNull()) {
        MB_ERROR(true, "加载BMP文件失败 %s", source.c_str());
        return false;
      }
      return SaveBmpToFile(&image, target, width, height);
    }
    // Removing the target below would delete the source here, so an existing file already counts
    // as converted.
    if (source == target) return QFile::exists(Q(source));
    if (RefuseHeldDatabaseFile(source) || RefuseHeldDatabaseFile(target)) return false;
    // Proves the source can be opened before the old target is removed.
    if (const int fd = OpenRegularFile(source); fd >= 0) {
      ::close(fd);
    } else {
      const int error = errno;
      MB_ERROR(true, "加载BMP文件失败 %s (%s)", source.c_str(), RegularFileErrorText(error).c_str());
      return false;
    }
    // QFile::copy does not overwrite an existing file.
    QFile::remove(Q(target));
    return QFile::copy(Q(source), Q(target));
  }
  MB_ERROR(true, "加载图片失败! 不支持的图片格式 %s", source.c_str());
  return false;
}

QImage LoadNodePicture(const std::string& path, bool isIcon, QSize size) {
  QFile file;
  if (!OpenPicture(path, file)) return QImage();
  QImageReader reader(&file, isIcon ? "ico" : "bmp");
  reader.setDecideFormatFromContent(false);
  // An icon's directory holds 16 bytes an image after a 6-byte header: a
  // header that claims more images than the file can hold is not believed
  // (65535 claimed by a 23-byte file cost 65535 failed decodes).
  const int images = isIcon ? static_cast<int>(std::min<qint64>(reader.imageCount(),
                                                                std::max<qint64>(0, (file.size() - 6) / 16)))
                            : 1;
  // For the 23-byte file above, (23 - 6) / 16 is 1, so the search is skipped.
  if (images > 1) {
    // The image whose size is nearest to the wanted one, larger ones first.
    int best = 0, bestScore = -1;
    for (int i = 0; i < images; ++i) {
      if (!reader.jumpToImage(i)) break;
      const QSize s = reader.size();
      // Only widths count. For a wanted 32, widths 40, 24 and 48 score 16, 17 and 32, so 40 wins;
      // equal scores keep the earlier image.
      const int score = std::abs(s.width() - size.width()) * 2 + (s.width() < size.width() ? 1 : 0);
      if (bestScore < 0 || score < bestScore) {
        best = i;
        bestScore = score;
      }
    }
    // The search leaves the reader on the last image it tried.
    reader.jumpToImage(best);
  }
  const QSize own = reader.size();
  if (own.isValid() && TooLarge(own)) return QImage();
  QImage image = reader.read();
  if (image.isNull()) return image;
  if (image.size() != size)
    image =
        image.scaled(size, Qt::IgnoreAspectRatio, isIcon ? Qt::SmoothTransformation : Qt::FastTransformation);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace corvane
