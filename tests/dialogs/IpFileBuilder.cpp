/*
 * Collects records in memory and lays them out as header, data and index. Offsets returned by the
 * Add methods are already file offsets, because data_ starts with the eight header bytes, so they
 * can go straight into Redirect(). Build() works on a copy, so more entries can be added
 * afterwards.
 */
#include "IpFileBuilder.h"

#include <fstream>

namespace corvane::test {
namespace {

// Low byte first; with three bytes the top eight bits are dropped, so 0x012345 gives 45 23 01.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t IpFileBuilder::AddBytes(const std::vector<uint8_t>& bytes) {
  const uint32_t at = static_cast<uint32_t>(data_.size());
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return at;
}

uint32_t IpFileBuilder::AddText(const std::string& text) { return AddBytes(InPlace(text)); }

void IpFileBuilder::AddEntry(uint32_t start, uint32_t end, const std::vector<uint8_t>& location) {
  std::vector<uint8_t> record;
  PutLe(record, end, 4);
  record.insert(record.end(), location.begin(), location.end());
  entries_.push_back({start, AddBytes(record)});
}

std::vector<uint8_t> IpFileBuilder::Build() const {
  std::vector<uint8_t> out = data_;
  const uint32_t first = static_cast<uint32_t>(out.size());
  for (const Entry& e : entries_) {
    PutLe(out, e.start, 4);
    PutLe(out, e.record, 3);
  }
  // Points at the start of the last seven-byte entry, not past it: three entries from offset 100
  // give 114.
  const uint32_t last = entries_.empty() ? first : first + 7 * static_cast<uint32_t>(entries_.size() - 1);
  std::vector<uint8_t> header;
  PutLe(header, first, 4);
  PutLe(header, last, 4);
  // Fills the eight bytes reserved at the front, now that the index position is known.
  std::copy(header.begin(), header.end(), out.begin());
  return out;
}

bool IpFileBuilder::WriteTo(const std::string& path) const {
  const std::vector<uint8_t> bytes = Build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::vector<uint8_t> IpFileBuilder::InPlace(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::vector<uint8_t> IpFileBuilder::Redirect(uint8_t mode, uint32_t offset) {
  std::vector<uint8_t> out{mode};
  PutLe(out, offset, 3);
  return out;
}

std::vector<uint8_t> IpFileBuilder::Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace corvane::test
