/*
 * Keeps node pictures, already scaled, in one map keyed by path, format flag and size, so one file
 * at two sizes makes two entries.
 */
#include "map/render/NodePictureCache.h"

#include <map>
#include <tuple>

#include "map/render/PictureLoader.h"

namespace corvane {
namespace {

using Key = std::tuple<std::string, bool, int, int>;

std::map<Key, QImage>& Cache() {
  static std::map<Key, QImage> cache;
  return cache;
}

constexpr size_t kMaxEntries = 4096;

}  // namespace

QImage CachedNodePicture(const std::string& path, bool isIcon, QSize size) {
  auto& cache = Cache();
  Key key{path, isIcon, size.width(), size.height()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  QImage image = LoadNodePicture(path, isIcon, size);
  if (image.isNull()) return image;
  // At the limit all entries go at once; images handed out earlier stay valid, since QImage counts
  // references to its pixels.
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.emplace(std::move(key), image);
  return image;
}

void ClearNodePictureCache() { Cache().clear(); }

}  // namespace corvane
