/*
 * Builds both map fonts once, on the first MapFont call, and hands out references to these
 * statics; any value but kRouteTarget gets the plain font.
 */
#include "map/render/MapFonts.h"

namespace corvane {
namespace {

QFont Make(int weight, bool underline) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setUnderline(underline);
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

}  // namespace

const QFont& MapFont(LabelFont font) {
  static const QFont plain = Make(700, false);
  static const QFont target = Make(800, true);
  return font == LabelFont::kRouteTarget ? target : plain;
}

}  // namespace corvane
