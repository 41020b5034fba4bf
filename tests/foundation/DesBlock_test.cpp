/*
 * Tests the DES block routine in its standard form and in forms that alter the last expansion
 * entry, leave out the exchange after the last round, or both. Keys and blocks travel as 64-bit
 * integers; LoadDesBlock and StoreDesBlock convert them for OpenSSL, which works on bytes. OpenSSL
 * checks both DesKeySchedule and ReferenceDes in the standard form, and ReferenceDes then checks
 * the changed forms, which OpenSSL cannot compute. Fixed answers pin the results, and decrypting
 * must give back the block that was encrypted.
 */
#include "foundation/DesBlock.h"

#include <gtest/gtest.h>

// The cross-check uses OpenSSL's low-level DES, deprecated but exactly the
// plain block function we need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

#include <cstring>
#include <random>

namespace corvane {
namespace {

uint64_t OpenSslEncrypt(uint64_t key, uint64_t block) {
  DES_cblock keyBytes, in, out;
  StoreDesBlock(key, keyBytes);
  StoreDesBlock(block, in);
  DES_key_schedule schedule;
  // The unchecked call takes the key as it is. The checked one refuses weak keys and wrong parity
  // bits, and most random keys have wrong parity.
  DES_set_key_unchecked(&keyBytes, &schedule);
  DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
  return LoadDesBlock(out);
}
#pragma GCC diagnostic pop

// A slow, literal DES with the expansion table and the final exchange as
// parameters: each step as FIPS 46-3 writes it, one bit at a time. It is
// proved against OpenSSL in its standard form (kStandardE, exchange) and
// computes the changed form from the changed table (kChangedE, no exchange),
// so it never reads DesVariant. The frozen answers below came from it and
// from a second, separately written reference; they agree.
class ReferenceDes {
 public:
  // Derives the 16 round keys once, so Encrypt can run on many blocks. The expansion table is kept
  // by reference and must outlive the object, as the static tables here do.
  ReferenceDes(uint64_t key, const int (&expansion)[48], bool exchange) : e_(expansion), exchange_(exchange) {
    uint64_t cd = Permute(key, 64, kPc1, 56);
    uint64_t c = cd >> 28, d = cd & 0x0FFFFFFF;
    for (int i = 0; i < 16; ++i) {
      // Each turn rotates both 28-bit halves left by one: the top bit comes back through the shift
      // by 27, and the mask drops what spilled over. For example, c = 0x8000001 becomes 0x0000003.
      for (int s = 0; s < kShifts[i]; ++s) {
        c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
        d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
      }
      k_[i] = Permute((c << 28) | d, 56, kPc2, 48);
    }
  }

  // clang-format off
  static constexpr int kStandardE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
                                         8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
                                         16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
                                         24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
  // The cipher's expansion: the last entry is 31, not 1.
  static constexpr int kChangedE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
                                        8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
                                        16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
                                        24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 31};
  // clang-format on

  uint64_t Encrypt(uint64_t block) const {
    uint64_t ip = Permute(block, 64, kIp, 64);
    uint64_t l = ip >> 32, r = ip & 0xFFFFFFFF;
    // The old right half moves to the left unchanged, and F of it is mixed into the old left half.
    // next has to be computed before l is overwritten.
    for (int i = 0; i < 16; ++i) {
      uint64_t next = l ^ F(r, k_[i]);
      l = r;
      r = next;
    }
    // After round 16, r is the newest half. With the exchange it goes on top, as in the standard;
    // without it the halves stay where the loop left them. The final permutation runs either way.
    return Permute(exchange_ ? (r << 32) | l : (l << 32) | r, 64, kFp, 64);
  }

 private:
  // Table entries count bits from 1 at the most significant end, hence the shift by inBits -
  // table[i]. With inBits 32, entry 1 shifts by 31 and takes the top bit, while entry 32 shifts by
  // 0 and takes the lowest. A table may repeat input bits, as the expansion does, or leave some
  // out, as the key tables do.
  static uint64_t Permute(uint64_t in, int inBits, const int* table, int outBits) {
    uint64_t out = 0;
    for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
  }

  // Widens r from 32 to 48 bits so the round key can be mixed in, then narrows it to 32 again
  // through eight S-boxes giving four bits each.
  uint64_t F(uint64_t r, uint64_t k) const {
    uint64_t x = Permute(r, 32, e_, 48) ^ k;
    uint64_t s = 0;
    for (int j = 0; j < 8; ++j) {
      // Box 0 reads the top six bits (shift 42) and box 7 the lowest six (shift 0). The cast may
      // cut off high bits of x, but the mask keeps only the low six anyway.
      int six = static_cast<int>(x >> (42 - 6 * j)) & 63;
      // The two outer bits pick the row and the four inner bits the column: six = 45, binary
      // 101101, gives row 3 and column 6.
      int row = ((six >> 4) & 2) | (six & 1);
      int column = (six >> 1) & 15;
      s = (s << 4) | kS[j][row][column];
    }
    return Permute(s, 32, kP, 32);
  }

  // clang-format off
  static constexpr int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
  // Undoes kIp: kIp sends bit 58 to place 1, and entry 58 here is 1, which sends it back.
  static constexpr int kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                  38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                  36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                  34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
  static constexpr int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
  // No entry is a multiple of 8, so the lowest bit of each key byte is dropped and cannot affect
  // the cipher.
  static constexpr int kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
  // The first 24 entries are at most 28 and so read only c; the last 24 read only d.
  static constexpr int kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
  // The shifts add up to 28, so both halves end the last round back where they started.
  static constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
  static constexpr uint8_t kS[8][4][16] = {
      {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
       {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
       {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
       {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
      {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
       {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
       {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
       {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
      {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
       {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
       {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
       {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
      {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
       {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
       {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
       {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
      {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
       {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
       {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
       {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
      {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
       {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
       {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
       {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
      {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
       {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
       {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
       {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
      {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
       {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
       {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
       {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};
  // clang-format on

  const int (&e_)[48];
  // Round keys in order of use, each in the low 48 bits.
  uint64_t k_[16];
  bool exchange_;
};

TEST(DesBlock, StandardFormMatchesOpenSsl) {
  // The fixed seed repeats the same keys and blocks on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261218);
  for (int keys = 0; keys < 2000; ++keys) {
    const uint64_t key = random();
    const DesKeySchedule schedule(key, kStandardDes);
    const ReferenceDes reference(key, ReferenceDes::kStandardE, true);
    for (int blocks = 0; blocks < 8; ++blocks) {
      const uint64_t plain = random();
      const uint64_t cipher = OpenSslEncrypt(key, plain);
      ASSERT_EQ(schedule.Encrypt(plain), cipher) << std::hex << key << " " << plain;
      ASSERT_EQ(schedule.Decrypt(cipher), plain) << std::hex << key << " " << plain;
      ASSERT_EQ(reference.Encrypt(plain), cipher) << std::hex << key << " " << plain;
    }
  }
}

TEST(DesBlock, KnownAnswerAndIgnoredParityBits) {
  // The classic worked example of the standard.
  const uint64_t key = 0x133457799BBCDFF1;
  EXPECT_EQ(DesKeySchedule(key, kStandardDes).Encrypt(0x0123456789ABCDEF), 0x85E813540F0AB405u);
  // The XOR flips the lowest bit of every key byte, 0x13 becoming 0x12 for instance. Those are the
  // parity bits, so the answer must not move.
  EXPECT_EQ(DesKeySchedule(key ^ 0x0101010101010101, kStandardDes).Encrypt(0x0123456789ABCDEF),
            0x85E813540F0AB405u);
  const DesKeySchedule changed(key, kStringCipherDes);
  const DesKeySchedule changedParity(key ^ 0x0101010101010101, kStringCipherDes);
  EXPECT_EQ(changed.Encrypt(0x0123456789ABCDEF), changedParity.Encrypt(0x0123456789ABCDEF));
}

// The stored cipher texts depend on these answers: any change to the block
// routine that alters one of them makes every stored password unreadable.
TEST(DesBlock, ChangedFormKnownAnswers) {
  struct Case {
    uint64_t key, plain, cipher;
  } cases[] = {
      {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0xCBD7B620E5E0D178},
      {0x0000000000000000, 0x0000000000000000, 0x1CD45F20066257BD},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xE32BA0DFF99DA842},
      {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3AEA6A8FC171E2F8},
      {0x3030303030303030, 0x2020202020202020, 0xA37E4F061A75BB72},  // key "00000000", 8 spaces
      {0xFEDCBA9876543210, 0x0000000000000001, 0x51CDE4CD161E5603},
  };
  for (const Case& c : cases) {
    const DesKeySchedule schedule(c.key, kStringCipherDes);
    EXPECT_EQ(schedule.Encrypt(c.plain), c.cipher) << std::hex << c.key << " " << c.plain;
    EXPECT_EQ(schedule.Decrypt(c.cipher), c.plain) << std::hex << c.key << " " << c.plain;
    // Holding the reference to the same literals shows a mistake in its changed table here, not
    // just as a mismatch in the random test below.
    EXPECT_EQ(ReferenceDes(c.key, ReferenceDes::kChangedE, false).Encrypt(c.plain), c.cipher)
        << std::hex << c.key << " " << c.plain;
  }
}

// Each change alone and both together, against the literal routine built
// from its own tables; the tables for S-box 8 under the changed expansion
// depend on key bits, so many keys are needed to reach every case.
TEST(DesBlock, ChangedFormsMatchTheLiteralRoutineAndInvert) {
  // Each row describes one cipher twice: as the variant DesKeySchedule takes, and as the table and
  // flag ReferenceDes takes. The two sides must be edited together.
  struct Form {
    DesVariant variant;
    const int (&expansion)[48];
    bool exchange;
  } forms[] = {
      {{true, true}, ReferenceDes::kChangedE, true},
      {{false, false}, ReferenceDes::kStandardE, false},
      {kStringCipherDes, ReferenceDes::kChangedE, false},
  };
  std::mt19937_64 random(46);
  for (const Form& form : forms) {
    for (int keys = 0; keys < 500; ++keys) {
      const uint64_t key = random();
      const DesKeySchedule schedule(key, form.variant);
      const DesKeySchedule standard(key, kStandardDes);
      const ReferenceDes reference(key, form.expansion, form.exchange);
      for (int blocks = 0; blocks < 4; ++blocks) {
        const uint64_t plain = random();
        const uint64_t cipher = schedule.Encrypt(plain);
        ASSERT_EQ(cipher, reference.Encrypt(plain))
            << form.variant.lastExpansionBitFromBit31 << form.variant.exchangeAfterLastRound << std::hex
            << " " << key << " " << plain;
        // Guards against a variant that is silently ignored. With only the expansion changed, a
        // block encrypts as in the standard form if bits 1 and 31 of the right half agree in all
        // 16 rounds, roughly one block in 65536. The fixed seed keeps the outcome constant, so a
        // new seed or higher counts could meet such a block.
        ASSERT_NE(cipher, standard.Encrypt(plain)) << std::hex << key << " " << plain;
        ASSERT_EQ(schedule.Decrypt(cipher), plain) << std::hex << key << " " << plain;
      }
    }
  }
}

// The first byte lands in the top eight bits. Both directions are compared with fixed bytes,
// because a mere round trip would also pass if load and store shared the wrong order.
TEST(DesBlock, BlocksAreBytesMostSignificantFirst) {
  const unsigned char bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(LoadDesBlock(bytes), 0x0123456789ABCDEFu);
  unsigned char back[8];
  StoreDesBlock(0x0123456789ABCDEF, back);
  EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
}

}  // namespace
}  // namespace corvane
