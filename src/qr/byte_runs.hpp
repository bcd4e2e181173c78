#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Ends of runs of bytes, found sixteen bytes (or, without SSE2, eight) at a
// time: screens and binarised rows are mostly long runs, which a byte loop
// would walk one by one.
namespace morvath::qr {

namespace byteRuns {

// First position at or after x (before end) where (byte == g) is `equal`, else end.
template <bool Equal>
inline int64_t find(const uint8_t* row, int64_t x, int64_t end, uint8_t g) {
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(g));
  while (x + 16 <= end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
    if (!Equal) hits = ~hits & 0xffffu;
    if (hits != 0) return x + std::countr_zero(hits);
    x += 16;
  }
#else
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  while (x + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t diff = word ^ (kOnes * g);  // zero bytes where equal
    // The lowest flagged byte is the first zero byte (flags above it may be spurious).
    const uint64_t hits = Equal ? (diff - kOnes) & ~diff & kHighs : diff;
    if (hits != 0) return x + std::countr_zero(hits) / 8;
    x += 8;
  }
#endif
  while (x < end && (row[x] == g) != Equal) ++x;
  return x;
}

}  // namespace byteRuns

// Start of the run of bytes equal to g that ends just before x, no earlier
// than begin: the first position p >= begin from which every byte up to x
// is g (x itself when the byte before it differs).
inline int64_t runStart(const uint8_t* row, int64_t begin, int64_t x, uint8_t g) {
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(g));
  while (x - 16 >= begin) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 16));
    const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern))) & 0xffffu;
    if (other != 0) return x - 16 + (32 - std::countl_zero(other));
    x -= 16;
  }
#endif
  while (x > begin && row[x - 1] == g) --x;
  return x;
}

// First position at or after x (before end) whose byte is g, else end.
inline int64_t firstEqual(const uint8_t* row, int64_t x, int64_t end, uint8_t g) {
  return byteRuns::find<true>(row, x, end, g);
}

// First position at or after x (before end) whose byte is not zero, else end.
inline int64_t firstNonZero(const uint8_t* row, int64_t x, int64_t end) {
  return byteRuns::find<false>(row, x, end, 0);
}

// First position at or after x (before end) whose byte is zero, else end.
inline int64_t firstZero(const uint8_t* row, int64_t x, int64_t end) {
  return byteRuns::find<true>(row, x, end, 0);
}

// First position at or after x (before end) whose byte differs from g, else end.
inline int64_t firstOther(const uint8_t* row, int64_t x, int64_t end, uint8_t g) {
  return byteRuns::find<false>(row, x, end, g);
}

// First pixel at or after x (before end) of a row of 4-byte pixels whose
// first three bytes differ from those of `colour` (the 4 bytes of a pixel as
// loaded from memory), else end. The fourth byte, alpha, is ignored.
inline int64_t firstOtherColour(const uint8_t* pixels, int64_t x, int64_t end, uint32_t colour) {
  constexpr uint32_t kColourBytes = std::endian::native == std::endian::little ? 0x00ffffffu : 0xffffff00u;
  colour &= kColourBytes;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(static_cast<int>(kColourBytes));
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(colour));
  while (x + 4 <= end) {
    const __m128i four =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x)), mask);
    const auto same =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, pattern))));
    if (same != 0xfu) return x + std::countr_one(same);
    x += 4;
  }
#endif
  for (; x < end; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, pixels + 4 * x, 4);
    if ((pixel & kColourBytes) != colour) break;
  }
  return x;
}

}  // namespace morvath::qr
