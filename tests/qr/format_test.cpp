#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "qr/qr_code.hpp"
#include "qrencode_symbols.hpp"

namespace morvath::qr {
namespace {

// The 32 valid (unmasked) format words: 5 data bits and the BCH(15,5)
// remainder by x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
std::vector<uint16_t> validFormatWords() {
  std::vector<uint16_t> words;
  for (int data = 0; data < 32; ++data) {
    int rem = data << 10;
    for (int bit = 14; bit >= 10; --bit) {
      if (rem & (1 << bit)) rem ^= 0x537 << (bit - 10);
    }
    words.push_back(static_cast<uint16_t>((data << 10) | rem));
  }
  return words;
}

int distanceToCode(uint16_t word) {
  int best = 16;
  for (uint16_t w : validFormatWords()) best = std::min(best, std::popcount(static_cast<unsigned>(w ^ word)));
  return best;
}

// An error pattern that takes `word` at least four bits away from every
// valid word, so that no correction can succeed.
uint16_t beyondRepair(uint16_t word) {
  for (unsigned e = 0; e < (1u << 15); ++e) {
    if (std::popcount(e) >= 4 && distanceToCode(static_cast<uint16_t>(word ^ e)) >= 4) {
      return static_cast<uint16_t>(e);
    }
  }
  return 0;
}

TEST(FormatCorrection, UpToThreeWrongBitsAreCorrected) {
  for (uint16_t valid : validFormatWords()) {
    for (int a = -1; a < 15; ++a) {
      for (int b = a; b < 15; ++b) {
        for (int c = b; c < 15; ++c) {
          // Patterns of 0 to 3 distinct bits (a repeated index adds nothing).
          unsigned e = 0;
          for (int bit : {a, b, c}) {
            if (bit >= 0) e |= 1u << bit;
          }
          uint16_t word = static_cast<uint16_t>(valid ^ e);
          ASSERT_EQ(correctFormat(word), QrError::None) << std::hex << valid << " ^ " << e;
          ASSERT_EQ(word, valid) << std::hex << valid << " ^ " << e;
        }
      }
    }
  }
}

TEST(FormatCorrection, BeyondRepairIsAnErrorAndLeavesTheWord) {
  for (uint16_t valid : validFormatWords()) {
    const uint16_t bad = static_cast<uint16_t>(valid ^ beyondRepair(valid));
    ASSERT_NE(bad, valid);
    uint16_t word = bad;
    EXPECT_EQ(correctFormat(word), QrError::FormatEcc);
    EXPECT_EQ(word, bad);
  }
}

// Module (column, row) of bit k in each copy of a symbol of `size` modules.
std::pair<int, int> formatCell(int size, int copy, int k) {
  static constexpr int kX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
  static constexpr int kY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
  if (copy == 0) return {kX[k], kY[k]};
  if (k >= 8) return {8, size - 15 + k};
  return {size - 1 - k, 8};
}

void flipFormatBits(QrCode& code, int copy, unsigned bits) {
  for (int k = 0; k < 15; ++k) {
    if (bits & (1u << k)) {
      const auto [x, y] = formatCell(code.size, copy, k);
      testing::flipModule(code, x, y);
    }
  }
}

TEST(FormatInformation, DamagedCopiesInASymbol) {
  constexpr int kMask = 5;
  // Level M, mask 5: the unmasked word holds level bits 00 and mask 101.
  const uint16_t valid = validFormatWords()[(0 << 3) | kMask];
  const unsigned beyond = beyondRepair(valid);
  const struct {
    const char* name;
    unsigned first, second;
    QrError error;
  } cases[] = {
      {"both intact", 0, 0, QrError::None},
      {"three wrong bits in the first copy", 0x4101, 0, QrError::None},
      {"three wrong bits in the first copy, second beyond repair", 0x0700, beyond, QrError::None},
      {"first beyond repair, second intact", beyond, 0, QrError::None},
      {"first beyond repair, three wrong bits in the second", beyond, 0x2042, QrError::None},
      {"both beyond repair", beyond, beyond, QrError::FormatEcc},
  };
  testing::QrinputPtr input(QRinput_new2(2, QR_ECLEVEL_M));
  ASSERT_EQ(QRinput_append(input.get(), QR_MODE_8, 6, reinterpret_cast<const unsigned char*>("format")), 0);
  const QrCode clean = testing::encodeWithMask(input.get(), kMask);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QrCode code = clean;
    flipFormatBits(code, 0, c.first);
    flipFormatBits(code, 1, c.second);
    QrData data;
    const QrError error = decode(code, data);
    EXPECT_EQ(error, c.error) << errorMessage(error);
    if (error == QrError::None) {
      EXPECT_EQ(data.eccLevel, 0);
      EXPECT_EQ(data.mask, kMask);
      EXPECT_EQ(data.payload, "format");
    }
  }
}

}  // namespace
}  // namespace morvath::qr
