#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Ends of runs of bytes, found eight bytes at a time: screens and binarised
// rows are mostly long runs, which a byte loop would walk one by one.
namespace morvath::qr {

namespace byteRuns {
inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t load(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
}  // namespace byteRuns

// First position at or after x (before end) whose byte is not zero, else end.
inline int64_t firstNonZero(const uint8_t* row, int64_t x, int64_t end) {
  while (x + 8 <= end) {
    const uint64_t word = byteRuns::load(row + x);
    if (word != 0) return x + std::countr_zero(word) / 8;
    x += 8;
  }
  while (x < end && row[x] == 0) ++x;
  return x;
}

// First position at or after x (before end) whose byte is zero, else end.
inline int64_t firstZero(const uint8_t* row, int64_t x, int64_t end) {
  using namespace byteRuns;
  while (x + 8 <= end) {
    const uint64_t word = load(row + x);
    // The lowest flagged byte is the first zero byte (flags above it may be spurious).
    const uint64_t zeros = (word - kOnes) & ~word & kHighs;
    if (zeros != 0) return x + std::countr_zero(zeros) / 8;
    x += 8;
  }
  while (x < end && row[x] != 0) ++x;
  return x;
}

// First position at or after x (before end) whose byte differs from g, else end.
inline int64_t firstOther(const uint8_t* row, int64_t x, int64_t end, uint8_t g) {
  const uint64_t pattern = byteRuns::kOnes * g;
  while (x + 8 <= end) {
    const uint64_t diff = byteRuns::load(row + x) ^ pattern;
    if (diff != 0) return x + std::countr_zero(diff) / 8;
    x += 8;
  }
  while (x < end && row[x] == g) ++x;
  return x;
}

}  // namespace morvath::qr
