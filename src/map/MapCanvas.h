// The drawing surface CNetMap draws a map through: the map view implements
// it with QPainter and child widgets, the picture export on a QImage, tests
// with a recorder. Coordinates are view client coordinates.
//
// Threads: UI thread only. Worker threads never draw; they post requests
// that the UI thread turns into calls of this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "map/NodeRecords.h"

namespace corvane {

using Colour = uint32_t;  // COLORREF 0x00BBGGRR

inline constexpr Colour kColourRed = 0x0000FF;
inline constexpr Colour kColourBlack = 0x000000;
inline constexpr Colour kColourRouteTarget = 0xC65539;
inline constexpr Colour kColourLink = 0x000044;
inline constexpr Colour kColourCheckFrame = 0x008000;

enum class PenStyle : int { kSolid = 0, kDot = 2, kDashDot = 3 };
// Arial 12 x 7: weight 700 plain, weight 800 underlined for route targets.
enum class LabelFont : int { kPlain, kRouteTarget };
// A node's icon window shows either a bitmap picture or an icon file.
enum class PictureKind : int { kBitmap, kIcon };

// The icon window of one node (the node's pIconWnd). Created by the canvas,
// owned by the node, destroyed on the UI thread when the node is deleted or
// the map cleared.
class NodeIcon {
 public:
  virtual ~NodeIcon() = default;
  // Switches the window to `kind` and shows the picture loaded from `path`
  // at IconX x IconY; false when the file cannot be loaded.
  virtual bool ShowPicture(PictureKind kind, const std::string& path) = 0;
  // The window's current rectangle (client coordinates) and a move.
  virtual RECT32 Geometry() const = 0;
  virtual void SetGeometry(const RECT32& rect) = 0;
};

class MapCanvas {
 public:
  virtual ~MapCanvas() = default;

  // Whether drawing is possible now (the view has a device context).
  virtual bool CanDraw() const { return true; }
  // A new visible icon window with control id `controlId` at `rect`;
  // null when it cannot be created. The picture follows by ShowPicture.
  virtual std::unique_ptr<NodeIcon> CreateIcon(int controlId, const RECT32& rect, PictureKind kind) = 0;

  // Text drawn with an opaque background at (x, y); `colour` empty means
  // the default text colour.
  virtual void DrawText(int x, int y, std::string_view utf8, LabelFont font,
                        std::optional<Colour> colour) = 0;
  // A solid rectangle outline of `width` pixels.
  virtual void DrawFrame(const RECT32& rect, Colour colour, int width) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) = 0;
  // Schedules a repaint of the whole view.
  virtual void Invalidate() = 0;
  // The view's scroll position (document = client + scroll).
  virtual void ScrollPosition(int& x, int& y) const {
    x = 0;
    y = 0;
  }
};

}  // namespace corvane
