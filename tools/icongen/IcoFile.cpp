/*
 * Builds the bytes of a Windows icon from square images and writes them to disk. Each image
 * becomes a bitmap with a transparency mask, while IcoBytes collects the directory and the bitmaps
 * in two strings and joins them at the end. Numbers are appended byte by byte in little-endian
 * order, so the result does not depend on the machine.
 */
#include "IcoFile.h"

#include <QSaveFile>
#include <cstdint>

namespace corvane::icongen {
namespace {

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xffff));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then
// the AND mask (1 = transparent), rows padded to 32 bits.
std::string Dib(const QImage& source) {
  // Gives straight alpha, not colours multiplied by it, whatever format the caller's image has.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int side = image.width();
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(side));
  Put32(out, static_cast<uint32_t>(side * 2));
  Put16(out, 1);
  Put16(out, 32);
  // Compression, image size, two resolutions and two colour counts, all zero; they complete the 40
  // bytes announced above.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = side - 1; y >= 0; --y)
    for (int x = 0; x < side; ++x) {
      const QRgb p = image.pixel(x, y);
      out.push_back(static_cast<char>(qBlue(p)));
      out.push_back(static_cast<char>(qGreen(p)));
      out.push_back(static_cast<char>(qRed(p)));
      out.push_back(static_cast<char>(qAlpha(p)));
    }
  // One bit per pixel, rounded up to whole 4-byte groups: 16 pixels need 4 bytes, 48 need (48 +
  // 31) / 32 * 4 = 8.
  const int maskRow = (side + 31) / 32 * 4;
  for (int y = side - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(maskRow), '\0');
    for (int x = 0; x < side; ++x)
      if (qAlpha(image.pixel(x, y)) == 0) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
  return out;
}

}  // namespace

std::string IcoBytes(const std::vector<QImage>& images) {
  std::string head, body;
  Put16(head, 0);
  Put16(head, 1);  // icon
  Put16(head, static_cast<uint16_t>(images.size()));
  // The first bitmap follows the 6-byte header and one 16-byte entry per image, so with three
  // images it starts at 54.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const QImage& image : images) {
    const std::string dib = Dib(image);
    const int side = image.width();
    // Width and height have one byte each, and 0 stands for 256.
    head.push_back(static_cast<char>(side >= 256 ? 0 : side));
    head.push_back(static_cast<char>(side >= 256 ? 0 : side));
    head.push_back(0);  // no palette
    head.push_back(0);
    Put16(head, 1);
    Put16(head, 32);
    Put32(head, static_cast<uint32_t>(dib.size()));
    Put32(head, offset);
    // Must grow by exactly what is added to body, or later entries would point into the wrong
    // bitmap.
    offset += static_cast<uint32_t>(dib.size());
    body += dib;
  }
  return head + body;
}

bool WriteIcoFile(const std::string& path, const std::vector<QImage>& images) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string bytes = IcoBytes(images);
  // Returning without commit discards the temporary file and leaves an existing icon as it was.
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) return false;
  return file.commit();
}

}  // namespace corvane::icongen
