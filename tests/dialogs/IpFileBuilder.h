// Builds IP-location files in the QQWry.DAT layout for the reader's tests
// and the fuzz corpus: records are laid out first, then the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

class IpFileBuilder {
 public:
  // A text (GBK bytes) stored at the end of the data area; its offset.
  uint32_t AddText(const std::string& text);
  // Raw bytes at the end of the data area; their offset.
  uint32_t AddBytes(const std::vector<uint8_t>& bytes);
  // An index entry for [start, end] whose record, after the end address,
  // holds `location` (built with the helpers below).
  void AddEntry(uint32_t start, uint32_t end, const std::vector<uint8_t>& location);
  // The whole file.
  std::vector<uint8_t> Build() const;
  bool WriteTo(const std::string& path) const;

  static std::vector<uint8_t> InPlace(const std::string& text);  // text + zero
  static std::vector<uint8_t> Redirect(uint8_t mode, uint32_t offset);
  static std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b);

 private:
  struct Entry {
    uint32_t start;
    uint32_t record;
  };
  std::vector<uint8_t> data_ = std::vector<uint8_t>(8, 0);  // the header comes first
  std::vector<Entry> entries_;
};

}  // namespace corvane::test
