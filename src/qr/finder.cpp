#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qr/byte_runs.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Runs proportional to 1:1:3:1:1 within three quarters of the average unit.
// Lengths are compared in quarter pixels, where the four outer runs' sum is
// the unit itself: a unit rounded down to whole pixels would refuse finders
// of fractional module sizes (a unit of 2.5 taken as 2 puts a stone of 9
// pixels out of range).
[[gnu::always_inline]] inline bool finderRatios(const std::array<int64_t, 5>& pb) {
  static constexpr int64_t kWeights[5] = {1, 1, 3, 1, 1};
  const int64_t unit = pb[0] + pb[1] + pb[3] + pb[4];
  const int64_t err = unit * 3 / 4;
  for (int i = 0; i < 5; ++i) {
    const int64_t run = 4 * pb[i];
    if (run < kWeights[i] * unit - err || run > kWeights[i] * unit + err) return false;
  }
  return true;
}

// Whether the column through the middle of the row's stone crosses a stone
// as tall as three quarters of the row's, with a dark pixel beyond a gap no
// longer than that stone above and below it; a column as tall as the row's
// stone needs one only on one side. A line through a square ring and its
// stone meets them in like proportions at any turn of the square, and blur,
// small modules or a ring broken at one side keep the column this much of
// them. Text and noise make most of the rows' candidates, and their
// "stones" are strokes across a letter, with the light between lines beyond
// them: each candidate refused here is a dark region that need not be
// labelled.
bool columnCrossesStone(const RecognizerState& q, int64_t x, int64_t y, const std::array<int64_t, 5>& pb) {
  const uint8_t* at = q.pixels.data() + (x - pb[4] - pb[3] - pb[2] + pb[2] / 2);
  const int64_t w = q.w;
  const int64_t h = q.h;
  const auto dark = [&](int64_t row) { return at[row * w] != 0; };
  int64_t top = y;
  int64_t bottom = y;
  while (top > 0 && dark(top - 1)) --top;
  while (bottom + 1 < h && dark(bottom + 1)) ++bottom;
  const int64_t stone = bottom - top + 1;
  if (4 * stone < 3 * pb[2]) return false;
  // A dark pixel within `stone` light ones beyond the stone.
  const auto ringBeyond = [&](int64_t from, int64_t step) {
    for (int64_t row = from, gap = 0; row >= 0 && row < h && gap <= stone; row += step, ++gap) {
      if (dark(row)) return true;
    }
    return false;
  };
  const bool tall = stone >= pb[2];
  if (ringBeyond(top - 1, -1)) return tall || ringBeyond(bottom + 1, 1);
  return tall && ringBeyond(bottom + 1, 1);
}

}  // namespace

namespace {

// The dark pixels (any non-zero byte) of the up to 64 columns from x, one
// bit each, column x lowest.
inline uint64_t darkBits(const uint8_t* row, int64_t x, int64_t w) {
  uint64_t bits = 0;
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= 64 && x + i + 16 <= w; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + i));
    const auto light = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    bits |= static_cast<uint64_t>(~light & 0xffffu) << i;
  }
#endif
  for (; i < 64 && x + i < w; ++i) bits |= static_cast<uint64_t>(row[x + i] != 0 ? 1 : 0) << i;
  return bits;
}

}  // namespace

void finderScan(RecognizerState& q, int64_t y) {
  const uint8_t* row = q.pixels.data() + y * q.w;
  std::array<int64_t, 5> pb{};
  int64_t runCount = 0;
  int64_t runStart = 0;
  bool lastDark = q.w > 0 && row[0] != 0;
  // The changes of colour are found 64 columns at a time, as the set bits
  // of the dark pixels against themselves moved by one column; the pattern
  // is tested at every change from dark to light, with x the first light
  // pixel after it. The capstone test labels pixels, which leaves dark ones
  // dark: the bits stay true.
  uint64_t before = lastDark ? 1 : 0;  // the column left of the chunk, as its bit
  for (int64_t base = 0; base < q.w; base += 64) {
    const uint64_t bits = darkBits(row, base, q.w);
    const int64_t width = q.w - base < 64 ? q.w - base : 64;
    const uint64_t valid = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    uint64_t changes = (bits ^ ((bits << 1) | before)) & valid;
    before = bits >> 63;
    while (changes != 0) {
      const int64_t x = base + std::countr_zero(changes);
      changes &= changes - 1;
      pb[0] = pb[1];
      pb[1] = pb[2];
      pb[2] = pb[3];
      pb[3] = pb[4];
      pb[4] = x - runStart;
      runStart = x;
      ++runCount;
      lastDark = !lastDark;
      if (!lastDark && runCount >= 5 && finderRatios(pb) && columnCrossesStone(q, x, y, pb))
        testCapstone(q, x, y, pb);
    }
  }
  // A symbol cut out without its quiet zone ends its finders' rows at the
  // picture's right edge: the row is read on as if the picture continued in
  // white.
  if (lastDark && runCount >= 4) {
    pb[0] = pb[1];
    pb[1] = pb[2];
    pb[2] = pb[3];
    pb[3] = pb[4];
    pb[4] = q.w - runStart;
    if (finderRatios(pb) && columnCrossesStone(q, q.w, y, pb)) testCapstone(q, q.w, y, pb);
  }
}

}  // namespace morvath::qr
