#include "foundation/ResultRecorder.h"

namespace corvane {

std::string RecorderStatusText(const RecorderStatus& status) {
  if (status.connected && !status.holding) return {};
  std::string text = status.connected ? "结果数据库写入失败" : "结果数据库未连接";
  text += ": " + std::to_string(status.waitingRows) + " 条记录等待写入";
  if (status.droppedRows > 0) text += ", " + std::to_string(status.droppedRows) + " 条已丢弃";
  return text;
}

}  // namespace corvane
