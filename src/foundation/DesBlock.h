// The 64-bit block routine under StringCipher: DES in electronic-codebook
// form, with two switchable departures from the standard that the stored
// cipher texts depend on. With both switched off it is standard DES.
//
// A DesKeySchedule is immutable after construction; Encrypt and Decrypt may
// be called from any number of threads at once.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

struct DesVariant {
  // The 48th and last bit of the expansion comes from bit 31 of the right
  // half instead of bit 1 (so the last row of E reads 28 29 30 31 32 31).
  bool lastExpansionBitFromBit31 = false;
  // The halves are exchanged after round 16 (standard) or not.
  bool exchangeAfterLastRound = true;
};

inline constexpr DesVariant kStandardDes{false, true};
inline constexpr DesVariant kStringCipherDes{true, false};

// Blocks and keys are 64-bit values whose most significant byte is the first
// of the 8 bytes (bit 1 in DES numbering is the top bit). Key parity bits are
// ignored.
class DesKeySchedule {
 public:
  DesKeySchedule(uint64_t key, DesVariant variant);

  uint64_t Encrypt(uint64_t block) const;
  uint64_t Decrypt(uint64_t block) const;

 private:
  struct Round {
    uint32_t oddChunks;    // key chunks for S-boxes 2, 4, 6, 8 (bytes, high to low)
    uint32_t evenChunks;   // key chunks for S-boxes 1, 3, 5, 7
    const uint32_t* box8;  // S-box 8 table of this round (depends on the variant)
  };
  static uint32_t F(uint32_t right, const Round& k);

  std::array<Round, 16> rounds_;
  bool exchange_;
};

// The 8 bytes at `bytes` as a block, and back.
uint64_t LoadDesBlock(const unsigned char* bytes);
void StoreDesBlock(uint64_t block, unsigned char* bytes);

}  // namespace corvane
