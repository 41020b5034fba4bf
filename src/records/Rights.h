// The withheld-rights mask: a SET bit withholds a right; 0 grants all.
#pragma once

#include <array>
#include <string_view>

namespace corvane::records {

enum RightBit : int {
  DenyMoveNode = 1,
  DenyModifyNode = 2,
  DenyAddNode = 4,
  DenyDeleteNode = 8,
  DenyDrawTopology = 16,
  DenyViewInfo = 32,
};

inline constexpr int NoRights = 63;

// The six bits in the order of the check boxes on the user pages, with
// their texts.
struct RightBox {
  RightBit bit;
  std::string_view text;
};
inline constexpr std::array<RightBox, 6> kRightBoxes{{
    {DenyMoveNode, "移动节点权限"},
    {DenyModifyNode, "修改节点权限"},
    {DenyAddNode, "添加节点权限"},
    {DenyDeleteNode, "删除节点权限"},
    {DenyDrawTopology, "画拓朴图权限"},
    {DenyViewInfo, "查看信息权限"},
}};

// Ticked boxes, in kRightBoxes order.
using RightTicks = std::array<bool, 6>;

// A bit is set for every box that is NOT ticked.
constexpr int MaskFromTicks(const RightTicks& ticks) {
  int mask = 0;
  for (size_t i = 0; i < kRightBoxes.size(); ++i)
    if (!ticks[i]) mask |= kRightBoxes[i].bit;
  return mask;
}
// All boxes ticked, then unticked for every bit set in the mask.
constexpr RightTicks TicksFromMask(int mask) {
  RightTicks ticks{};
  for (size_t i = 0; i < kRightBoxes.size(); ++i) ticks[i] = (mask & kRightBoxes[i].bit) == 0;
  return ticks;
}
constexpr bool IsWithheld(int mask, RightBit bit) { return (mask & bit) != 0; }

// The refusals of the guarded commands (caption "提示", information icon).
inline constexpr std::string_view kNoMoveRight = "您没有移动图标的权限";
inline constexpr std::string_view kNoModifyRight = "您没有修改节点的权限，所作的修改将不会生效!";
inline constexpr std::string_view kNoAddRight = "您没有添加节点的权限!";
inline constexpr std::string_view kNoDeleteRight = "您没有删除节点的权限!";
inline constexpr std::string_view kNoDrawTopologyRight = "您没有画拓朴图的权限!";
inline constexpr std::string_view kNoClearTopologyRight = "您没有清除拓朴图的权限!";
inline constexpr std::string_view kNoViewRight = "您没有查看节点的权限!";
inline constexpr std::string_view kNoRightEcho = "无权限";

}  // namespace corvane::records
