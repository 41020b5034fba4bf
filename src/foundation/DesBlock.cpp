#include "foundation/DesBlock.h"

#include <bit>
#include <cstddef>

namespace corvane {
namespace {

// The tables of FIPS 46-3, bit positions counted from 1 at the left.
// clang-format off
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7, 2,  13, 12, 0,  5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8, 15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0, 11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format on

// Takes bit `from` (1 = top) of an `inBits`-wide value to bit `to` of an
// `outBits`-wide one.
constexpr uint64_t MoveBit(uint64_t in, int inBits, int from, int outBits, int to) {
  return ((in >> (inBits - from)) & 1) << (outBits - to);
}

// The rounds work on both halves rotated left by one bit, so that every
// S-box input is six adjacent bits of one of two words (see Feistel below).
// Each table entry is therefore P of the S-box output, rotated the same way.
struct SpTables {
  uint32_t box[8][64];
  uint32_t box8Changed[2][64];  // S-box 8 when E's last bit is bit 31; by key bits 46 xor 48
};

constexpr SpTables MakeSpTables() {
  SpTables t{};
  for (int s = 0; s < 8; ++s) {
    for (int x = 0; x < 64; ++x) {
      int row = ((x >> 4) & 2) | (x & 1);
      int column = (x >> 1) & 15;
      uint32_t out = static_cast<uint32_t>(kSBoxes[s][row * 16 + column]) << (28 - 4 * s);
      uint32_t permuted = 0;
      for (int i = 0; i < 32; ++i) permuted |= static_cast<uint32_t>(MoveBit(out, 32, kP[i], 32, i + 1));
      t.box[s][x] = std::rotl(permuted, 1);
    }
  }
  // The index carries E bits 28..32 and 1 xor the key; with bit 1 replaced by
  // bit 31, the last S-box input bit is (index bit 2) xor key bit 46 xor key
  // bit 48, and index bit 0 is no input at all.
  for (int d = 0; d < 2; ++d) {
    for (int x = 0; x < 64; ++x) t.box8Changed[d][x] = t.box[7][(x & 0x3E) | (((x >> 2) & 1) ^ d)];
  }
  return t;
}

constexpr SpTables kSp = MakeSpTables();

inline void SwapMove(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
  uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// The initial permutation, leaving L0 in `l` and R0 in `r`.
inline void InitialPermutation(uint64_t block, uint32_t& l, uint32_t& r) {
  l = static_cast<uint32_t>(block >> 32);
  r = static_cast<uint32_t>(block);
  SwapMove(l, r, 4, 0x0f0f0f0f);
  SwapMove(l, r, 16, 0x0000ffff);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(r, l, 8, 0x00ff00ff);
  SwapMove(l, r, 1, 0x55555555);
}

// The inverse of InitialPermutation, applied to `l` followed by `r`.
inline uint64_t FinalPermutation(uint32_t l, uint32_t r) {
  SwapMove(l, r, 1, 0x55555555);
  SwapMove(r, l, 8, 0x00ff00ff);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(l, r, 16, 0x0000ffff);
  SwapMove(l, r, 4, 0x0f0f0f0f);
  return (static_cast<uint64_t>(l) << 32) | r;
}

// f(R, K) with R given rotated left by one bit: E's eight six-bit groups
// are then bytes of `right` (groups 2, 4, 6, 8) and of `right` rotated right
// by four (groups 1, 3, 5, 7).
inline uint32_t Feistel(uint32_t right, uint32_t evenChunks, uint32_t oddChunks, const uint32_t* box8) {
  uint32_t w = std::rotr(right, 4) ^ evenChunks;
  uint32_t f = kSp.box[6][w & 63] | kSp.box[4][(w >> 8) & 63] | kSp.box[2][(w >> 16) & 63] |
               kSp.box[0][(w >> 24) & 63];
  w = right ^ oddChunks;
  return f | box8[w & 63] | kSp.box[5][(w >> 8) & 63] | kSp.box[3][(w >> 16) & 63] |
         kSp.box[1][(w >> 24) & 63];
}

}  // namespace

DesKeySchedule::DesKeySchedule(uint64_t key, DesVariant variant) : exchange_(variant.exchangeAfterLastRound) {
  uint64_t cd = 0;
  for (int i = 0; i < 56; ++i) cd |= MoveBit(key, 64, kPc1[i], 56, i + 1);
  uint32_t c = static_cast<uint32_t>(cd >> 28);
  uint32_t d = static_cast<uint32_t>(cd & 0x0FFFFFFF);
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
    uint64_t k = 0;
    for (int i = 0; i < 48; ++i) k |= MoveBit(joined, 56, kPc2[i], 48, i + 1);
    uint32_t chunk[8];
    for (int g = 0; g < 8; ++g) chunk[g] = static_cast<uint32_t>(k >> (42 - 6 * g)) & 63;
    Round& r = rounds_[static_cast<size_t>(round)];
    r.evenChunks = (chunk[0] << 24) | (chunk[2] << 16) | (chunk[4] << 8) | chunk[6];
    r.oddChunks = (chunk[1] << 24) | (chunk[3] << 16) | (chunk[5] << 8) | chunk[7];
    r.box8 =
        variant.lastExpansionBitFromBit31 ? kSp.box8Changed[((chunk[7] >> 2) ^ chunk[7]) & 1] : kSp.box[7];
  }
}

inline uint32_t DesKeySchedule::F(uint32_t right, const Round& k) {
  return Feistel(right, k.evenChunks, k.oddChunks, k.box8);
}

uint64_t DesKeySchedule::Encrypt(uint64_t block) const {
  uint32_t l, r;
  InitialPermutation(block, l, r);
  l = std::rotl(l, 1);
  r = std::rotl(r, 1);
  for (size_t i = 0; i < 16; i += 2) {
    l ^= F(r, rounds_[i]);
    r ^= F(l, rounds_[i + 1]);
  }
  l = std::rotr(l, 1);
  r = std::rotr(r, 1);
  return exchange_ ? FinalPermutation(r, l) : FinalPermutation(l, r);
}

uint64_t DesKeySchedule::Decrypt(uint64_t block) const {
  uint32_t a, b;
  InitialPermutation(block, a, b);
  uint32_t l = std::rotl(exchange_ ? b : a, 1);  // L16
  uint32_t r = std::rotl(exchange_ ? a : b, 1);  // R16
  for (size_t i = 16; i > 0; i -= 2) {
    r ^= F(l, rounds_[i - 1]);
    l ^= F(r, rounds_[i - 2]);
  }
  return FinalPermutation(std::rotr(l, 1), std::rotr(r, 1));
}

uint64_t LoadDesBlock(const unsigned char* bytes) {
  uint64_t block = 0;
  for (int i = 0; i < 8; ++i) block = (block << 8) | bytes[i];
  return block;
}

void StoreDesBlock(uint64_t block, unsigned char* bytes) {
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(block);
    block >>= 8;
  }
}

}  // namespace corvane
