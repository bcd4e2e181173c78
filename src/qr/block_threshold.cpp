#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qr/stages.hpp"

// The quick look at a photo: the mean of each 8 x 8 block of grey levels,
// and each pixel dark below the mean of the 5 x 5 blocks around its own.
// Flat blocks are classed whole, so that paper grain and sensor noise make
// no runs to test.
namespace morvath::qr {

namespace {

constexpr int64_t kBlock = 8;
constexpr int kFlat = 32;

struct BlockStats {
  int32_t sum;
  uint8_t low;
  uint8_t high;
};

// Each pixel against its block's limit: dark below it, or for light symbols
// on dark ground above it.
void classifyRows(RecognizerState& q, const Image& image, const std::vector<uint8_t>& thresholds, int64_t bw,
                  bool inverted) {
  const int64_t w = q.w;
  const int64_t whole = w / kBlock;
  for (int64_t y = 0; y < q.h; ++y) {
    const uint8_t* src = image.pix.data() + y * image.stride;
    uint8_t* out = q.pixels.data() + y * w;
    const uint8_t* limits = thresholds.data() + (y / kBlock) * bw;
    // Light symbols on dark ground: dark above the limit.
    const auto classify = [inverted](uint8_t level, uint8_t limit) {
      return (inverted ? level > limit : level < limit) ? kPixelDark : kPixelLight;
    };
    int64_t bx = 0;
#if defined(__SSE2__)
    // Two blocks' sixteen pixels at once: a level is below its limit when
    // the limit less the level, saturated at 0, is not 0 (above: the other
    // way round).
    const __m128i zero = _mm_setzero_si128();
    const __m128i dark = _mm_set1_epi8(kPixelDark);
    for (; bx + 2 <= whole; bx += 2) {
      const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bx * kBlock));
      const __m128i limit = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(limits[bx])),
                                               _mm_set1_epi8(static_cast<char>(limits[bx + 1])));
      const __m128i beyond = inverted ? _mm_subs_epu8(level, limit) : _mm_subs_epu8(limit, level);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bx * kBlock),
                       _mm_andnot_si128(_mm_cmpeq_epi8(beyond, zero), dark));
    }
#endif
    for (; bx < whole; ++bx) {
      const uint8_t limit = limits[bx];
      for (int64_t i = bx * kBlock; i < (bx + 1) * kBlock; ++i) out[i] = classify(src[i], limit);
    }
    for (int64_t x = whole * kBlock; x < w; ++x) out[x] = classify(src[x], limits[whole]);
  }
}

}  // namespace

void blockThreshold(RecognizerState& q, const Image& image, bool inverted) {
  const int64_t w = q.w;
  const int64_t h = q.h;
  const int64_t bw = (w + kBlock - 1) / kBlock;
  const int64_t bh = (h + kBlock - 1) / kBlock;
  const int64_t whole = w / kBlock;  // blocks of a full kBlock columns
  std::vector<BlockStats> blocks(static_cast<size_t>(bw * bh), BlockStats{0, 255, 0});
  std::vector<int32_t> counts(static_cast<size_t>(bw * bh), 0);
  // The blocks' sums, lowest and highest levels. Two blocks side by side are
  // sixteen bytes of a row, taken at once where SSE2 is at hand.
  const auto scalarBlock = [&](int64_t bx, int64_t y0, int64_t y1) {
    BlockStats& b = blocks[static_cast<size_t>((y0 / kBlock) * bw + bx)];
    const int64_t n = bx < whole ? kBlock : w - bx * kBlock;
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* p = image.pix.data() + y * image.stride + bx * kBlock;
      for (int64_t i = 0; i < n; ++i) {
        b.sum += p[i];
        b.low = std::min(b.low, p[i]);
        b.high = std::max(b.high, p[i]);
      }
    }
    counts[static_cast<size_t>((y0 / kBlock) * bw + bx)] = static_cast<int32_t>(n * (y1 - y0));
  };
  for (int64_t y0 = 0; y0 < h; y0 += kBlock) {
    const int64_t y1 = std::min(h, y0 + kBlock);
    int64_t bx = 0;
#if defined(__SSE2__)
    for (; bx + 2 <= whole; bx += 2) {
      __m128i low = _mm_set1_epi8(-1);
      __m128i high = _mm_setzero_si128();
      __m128i sum = _mm_setzero_si128();
      for (int64_t y = y0; y < y1; ++y) {
        const __m128i v = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(image.pix.data() + y * image.stride + bx * kBlock));
        low = _mm_min_epu8(low, v);
        high = _mm_max_epu8(high, v);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(v, _mm_setzero_si128()));
      }
      alignas(16) uint8_t lows[16];
      alignas(16) uint8_t highs[16];
      alignas(16) uint64_t sums2[2];
      _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
      _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
      _mm_store_si128(reinterpret_cast<__m128i*>(sums2), sum);
      for (int half = 0; half < 2; ++half) {
        const size_t k = static_cast<size_t>((y0 / kBlock) * bw + bx + half);
        blocks[k].sum = static_cast<int32_t>(sums2[half]);
        blocks[k].low = *std::min_element(lows + 8 * half, lows + 8 * half + 8);
        blocks[k].high = *std::max_element(highs + 8 * half, highs + 8 * half + 8);
        counts[k] = static_cast<int32_t>(kBlock * (y1 - y0));
      }
    }
#endif
    for (; bx < bw; ++bx) scalarBlock(bx, y0, y1);
  }
  // Sums over the blocks from the top-left corner, for the means of any
  // square of blocks.
  std::vector<int64_t> sums(static_cast<size_t>((bw + 1) * (bh + 1)), 0);
  std::vector<int64_t> areas(sums.size(), 0);
  for (int64_t by = 0; by < bh; ++by) {
    for (int64_t bx = 0; bx < bw; ++bx) {
      const size_t k = static_cast<size_t>(by * bw + bx);
      const auto at = [&](int64_t i, int64_t j) { return static_cast<size_t>(j * (bw + 1) + i); };
      sums[at(bx + 1, by + 1)] =
          blocks[k].sum + sums[at(bx, by + 1)] + sums[at(bx + 1, by)] - sums[at(bx, by)];
      areas[at(bx + 1, by + 1)] =
          counts[k] + areas[at(bx, by + 1)] + areas[at(bx + 1, by)] - areas[at(bx, by)];
    }
  }
  const auto meanAround = [&](int64_t bx, int64_t by, int64_t r) {
    const int64_t x0 = std::max<int64_t>(0, bx - r), y0 = std::max<int64_t>(0, by - r);
    const int64_t x1 = std::min(bw, bx + r + 1), y1 = std::min(bh, by + r + 1);
    const auto at = [&](int64_t i, int64_t j) { return static_cast<size_t>(j * (bw + 1) + i); };
    const int64_t sum = sums[at(x1, y1)] - sums[at(x0, y1)] - sums[at(x1, y0)] + sums[at(x0, y0)];
    const int64_t area = areas[at(x1, y1)] - areas[at(x0, y1)] - areas[at(x1, y0)] + areas[at(x0, y0)];
    return sum / std::max<int64_t>(1, area);
  };
  // Each block's threshold: the mean of the 5 x 5 blocks around it. A block
  // whose own levels span fewer than kFlat holds no edge: it is dark when
  // clearly darker than its surroundings (inside a dark module), light when
  // clearly lighter or level with them (paper, whatever its noise), the
  // surroundings widened until they tell.
  std::vector<uint8_t> thresholds(static_cast<size_t>(bw * bh));
  for (int64_t by = 0; by < bh; ++by) {
    for (int64_t bx = 0; bx < bw; ++bx) {
      const size_t k = static_cast<size_t>(by * bw + bx);
      const int64_t around = meanAround(bx, by, 2);
      uint8_t limit = static_cast<uint8_t>(around);
      if (blocks[k].high - blocks[k].low < kFlat) {
        const int64_t own = blocks[k].sum / std::max<int32_t>(1, counts[k]);
        // -1 clearly darker than the surroundings, +1 clearly lighter.
        int side = 0;
        for (const int64_t r : {2, 4, 8}) {
          const int64_t mean = r == 2 ? around : meanAround(bx, by, r);
          side = own < mean - kFlat / 2 ? -1 : own > mean + kFlat / 2 ? 1 : 0;
          if (side != 0) break;
        }
        // Every level below 255 is dark, or none above 255 is.
        const bool dark = inverted ? side > 0 : side < 0;
        limit = dark == inverted ? 0 : 255;
      }
      thresholds[k] = limit;
    }
  }
  classifyRows(q, image, thresholds, bw, inverted);
}

int64_t sampledMeanLevel(const Image& image) {
  const int64_t w = image.bounds.max.x - image.bounds.min.x;
  const int64_t h = image.bounds.max.y - image.bounds.min.y;
  uint64_t sum = 0;
  int64_t count = 0;
  for (int64_t y = 0; y < h; y += kBlock) {
    const uint8_t* row = image.pix.data() + y * image.stride;
    int64_t x = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; x + 16 <= w; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(v, _mm_setzero_si128()));
    }
    alignas(16) uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
    sum += halves[0] + halves[1];
#endif
    for (; x < w; ++x) sum += row[x];
    count += w;
  }
  return count > 0 ? static_cast<int64_t>(sum / static_cast<uint64_t>(count)) : 0;
}

}  // namespace morvath::qr
