/*
 * Encodes images as uncompressed 24-bit or 16-bit BMP files and writes bytes to disk through a
 * temporary file. Both encoders build the header first, then append the rows from the last to the
 * first, each padded to a multiple of 4 bytes. SaveBmpToFile checks and sizes the picture, encodes
 * it with EncodeBmp24 and hands the result to WriteFileAtomically.
 */
#include "map/render/BmpWriter.h"

#include <QSaveFile>
#include <QtEndian>

#include "foundation/DatabaseFiles.h"
#include "foundation/Log.h"

namespace corvane {
namespace {

// The cursor is taken by reference, so consecutive calls lay fields out back to back.
void PutU16(char*& p, quint16 v) {
  qToLittleEndian(v, p);
  p += 2;
}
void PutU32(char*& p, quint32 v) {
  qToLittleEndian(v, p);
  p += 4;
}

// Bytes per padded row: 5 pixels of 3 bytes give 15, rounded up to 16.
int Stride(int width, int bytesPerPixel) { return (width * bytesPerPixel + 3) / 4 * 4; }

}  // namespace

QByteArray BmpHeader(int width, int height, int bitsPerPixel, quint32 pixelBytes) {
  QByteArray header(kBmpHeaderSize, '\0');
  char* p = header.data();
  *p++ = 'B';
  *p++ = 'M';
  PutU32(p, kBmpHeaderSize + pixelBytes);
  PutU16(p, 0);
  PutU16(p, 0);
  PutU32(p, kBmpHeaderSize);
  PutU32(p, 40);
  PutU32(p, static_cast<quint32>(width));
  // A positive height tells readers that the rows are stored bottom-up, which matches the loops in
  // both encoders.
  PutU32(p, static_cast<quint32>(height));
  PutU16(p, 1);
  PutU16(p, static_cast<quint16>(bitsPerPixel));
  // compression, image size, resolutions and colour counts stay 0
  return header;
}

QByteArray EncodeBmp24(const QImage& image) {
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  const int w = bgr.width(), h = bgr.height(), stride = Stride(w, 3);
  // Multiplied unsigned: a 32760 x 32760 picture needs 3219652800 bytes, more than a signed 32-bit
  // int holds.
  const quint32 pixelBytes = static_cast<quint32>(stride) * static_cast<quint32>(h);
  QByteArray out = BmpHeader(w, h, 24, pixelBytes);
  out.reserve(kBmpHeaderSize + pixelBytes);
  const QByteArray padding(stride - w * 3, '\0');
  for (int y = h - 1; y >= 0; --y) {
    out.append(reinterpret_cast<const char*>(bgr.constScanLine(y)), w * 3);
    out.append(padding);
  }
  return out;
}

QByteArray EncodeBmp16(const QImage& image) {
  const QImage rgb =
      image.format() == QImage::Format_RGB555 ? image : image.convertToFormat(QImage::Format_RGB555);
  const int w = rgb.width(), h = rgb.height(), stride = Stride(w, 2);
  const quint32 pixelBytes = static_cast<quint32>(stride) * static_cast<quint32>(h);
  QByteArray out = BmpHeader(w, h, 16, pixelBytes);
  out.resize(kBmpHeaderSize + pixelBytes);
  char* p = out.data() + kBmpHeaderSize;
  for (int y = h - 1; y >= 0; --y) {
    const quint16* row = reinterpret_cast<const quint16*>(rgb.constScanLine(y));
    char* q = p;
    // The mask clears the unused top bit, leaving 5 bits per colour.
    for (int x = 0; x < w; ++x) PutU16(q, row[x] & 0x7FFF);
    for (int x = w * 2; x < stride; ++x) *q++ = '\0';
    p += stride;
  }
  return out;
}

bool WriteFileAtomically(const std::string& path, const QByteArray& bytes) {
  if (RefuseHeldDatabaseFile(path)) return false;
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write counts as failure; cancelling keeps the incomplete data from replacing the
  // target.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool SaveBmpToFile(const QImage* bitmap, const std::string& path, int width, int height) {
  if (!bitmap || bitmap->isNull() || path.empty()) {
    MB_WARNING(true, "SaveBmpToFile: input is null");
    return false;
  }
  int w = bitmap->width(), h = bitmap->height();
  // Both sides must be positive, otherwise the picture's own size is used.
  if (width > 0 && height > 0) {
    w = width;
    h = height;
  }
  if (w > kMaxBmpSide || h > kMaxBmpSide) {
    MB_WARNING(true, "SaveBmpToFile: %d x %d is too large", w, h);
    return false;
  }
  // Rounding after the limit test is fine because 32760 is itself a multiple of 4. A 101 x 50
  // picture is stretched to 104 x 52.
  w = RoundUpTo4(w);
  h = RoundUpTo4(h);
  // StretchBlt's default mode keeps whole source pixels (no smoothing).
  const QImage sized = (w == bitmap->width() && h == bitmap->height())
                           ? *bitmap
                           : bitmap->scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (sized.isNull()) return false;  // too large to allocate
  return WriteFileAtomically(path, EncodeBmp24(sized));
}

}  // namespace corvane
