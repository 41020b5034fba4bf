/*
 * Looks a text up by its string, font and colour and draws it only on a miss, in LabelPicture, the
 * one place that adds entries. The pictures live in one function-local hash and callers get
 * references into it. Such a reference holds only until the next miss or clear, because an insert
 * may move the entries and a full cache is emptied.
 */
#include "map/render/LabelCache.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include "map/render/MapFonts.h"

namespace corvane {
namespace {

struct Key {
  QString text;
  int font;
  qint64 colour;  // -1: the default text colour
  friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.colour); }

QHash<Key, QImage>& Cache() {
  static QHash<Key, QImage> cache;
  return cache;
}

constexpr qsizetype kMaxEntries = 50000;

QImage Render(const QString& text, LabelFont font, std::optional<Colour> colour) {
  const QFont& f = MapFont(font);
  const QFontMetrics metrics(f);
  // An empty text has advance 0 and a QImage of width 0 is null, so the picture is at least 1
  // pixel wide.
  const int w = std::max(1, metrics.horizontalAdvance(text));
  QImage image(w, metrics.height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(f);
  p.setPen(colour ? ToQColor(*colour) : QColor(Qt::black));
  p.drawText(0, metrics.ascent(), text);
  return image;
}

}  // namespace

const QImage& LabelPicture(const QString& text, LabelFont font, std::optional<Colour> colour) {
  auto& cache = Cache();
  Key key{text, static_cast<int>(font), colour ? static_cast<qint64>(*colour) : -1};
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  if (cache.size() >= kMaxEntries) cache.clear();
  return *cache.insert(key, Render(text, font, colour));
}

void ClearLabelCache() { Cache().clear(); }

}  // namespace corvane
