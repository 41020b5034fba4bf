// The zoom of a map view, in percent from 25 to 200. The map's own
// coordinates (icon rectangles, hit tests, moves) never change with the
// zoom: the view turns a pixel of its window into a map point with
// ToMap and a map point into a pixel with ToWindow, so every mouse rule
// works in map coordinates at any zoom.
#pragma once

namespace corvane {

inline constexpr int kMinZoom = 25;
inline constexpr int kMaxZoom = 200;
inline constexpr int kFullZoom = 100;

int ClampZoom(int percent);
// The next step above / below `percent` (25, 50, 75, 100, 125, 150, 175,
// 200), or the bound.
int ZoomIn(int percent);
int ZoomOut(int percent);

// The largest zoom (clamped, in whole percent) at which a box of `w` x `h`
// map pixels fits a window of `viewW` x `viewH`; 100 when the box is empty.
int FitZoom(int viewW, int viewH, int w, int h);

// Window pixel -> map coordinate (rounded down) and back.
int ToMap(int window, int percent);
int ToWindow(int map, int percent);

}  // namespace corvane
