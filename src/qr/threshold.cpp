#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Exact floor(n / s) for the sums met here (n * s far below 2^64) by one
// multiply-high instead of a division; the running sums are a serial chain
// per pixel, so the division's latency would dominate the whole stage.
struct divider {
  uint64_t s;
  uint64_t magic;  // ceil(2^64 / s) for s >= 2
  explicit divider(uint64_t d) : s(d), magic(d < 2 ? 0 : ~uint64_t{0} / d + 1) {}
  uint64_t operator()(uint64_t n) const {
    if (s < 2) return n;
    return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
  }
};

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// First position at or after x (before end) whose byte differs from g.
int64_t runEndForward(const uint8_t* row, int64_t x, int64_t end, uint8_t g) {
  const uint64_t pattern = kOnes * g;
  while (x + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    const uint64_t diff = word ^ pattern;
    if (diff != 0) return x + std::countr_zero(diff) / 8;
    x += 8;
  }
  while (x < end && row[x] == g) ++x;
  return x;
}

// Last position at or before x (not below 0) whose byte differs from g, or -1.
int64_t runEndBackward(const uint8_t* row, int64_t x, uint8_t g) {
  const uint64_t pattern = kOnes * g;
  while (x >= 7) {
    uint64_t word;
    std::memcpy(&word, row + x - 7, 8);
    const uint64_t diff = word ^ pattern;
    if (diff != 0) return x - std::countl_zero(diff) / 8;
    x -= 8;
  }
  while (x >= 0 && row[x] == g) --x;
  return x;
}

// One sweep of a running sum over the row, forwards or backwards, adding (or
// on the first sweep storing) each pixel's sum into acc.
//
// The step is v' = floor(v (s - 1) / s) + g = v - ceil(v / s) + g. Along a
// run of equal grey levels g, while ceil(v / s) keeps one value c, v moves by
// the constant g - c per pixel: such stretches are filled as arithmetic
// progressions instead of one dependent multiplication after another. Screens
// are mostly long runs of background, where v settles (g = c) or creeps back
// towards its settled value after a dark word. Short runs take plain steps.
template <bool Forward, bool First>
void sweep(const uint8_t* row, int64_t w, uint64_t& sum, uint64_t* acc, const divider& div) {
  constexpr int64_t kShortRun = 8;
  const uint64_t s = div.s;
  const uint64_t keep = s - 1;
  const int64_t step = Forward ? 1 : -1;
  auto put = [acc](int64_t x, uint64_t value) { acc[x] = First ? value : acc[x] + value; };
  uint64_t v = sum;
  int64_t x = Forward ? 0 : w - 1;
  while (Forward ? x < w : x >= 0) {
    const uint8_t g = row[x];
    const int64_t end = Forward ? runEndForward(row, x, w, g) : runEndBackward(row, x, g);
    int64_t left = Forward ? end - x : x - end;  // pixels in this run
    if (left < kShortRun || s < 2) {
      for (; left > 0; --left, x += step) {
        v = div(v * keep) + g;
        put(x, v);
      }
      continue;
    }
    while (left > 0) {
      const uint64_t c = div(v + s - 1);  // ceil(v / s)
      const int64_t delta = static_cast<int64_t>(g) - static_cast<int64_t>(c);
      int64_t n = left;
      if (delta > 0) {
        // v stays at most c s for the steps taken
        n = static_cast<int64_t>((c * s - v) / static_cast<uint64_t>(delta)) + 1;
      } else if (delta < 0) {
        // v stays above (c - 1) s for the steps taken
        n = static_cast<int64_t>((v - (c - 1) * s - 1) / static_cast<uint64_t>(-delta)) + 1;
      }
      if (n > left) n = left;
      if (delta == 0) {
        if (Forward) {
          for (int64_t i = 0; i < n; ++i) put(x + i, v);
        } else {
          for (int64_t i = 0; i < n; ++i) put(x - i, v);
        }
      } else {
        const auto d = static_cast<uint64_t>(delta);  // wraps; the sums never go below 0
        if (Forward) {
          for (int64_t i = 0; i < n; ++i) put(x + i, v + (static_cast<uint64_t>(i) + 1) * d);
        } else {
          for (int64_t i = 0; i < n; ++i) put(x - i, v + (static_cast<uint64_t>(i) + 1) * d);
        }
        v += static_cast<uint64_t>(n) * d;
      }
      x += n * step;
      left -= n;
    }
  }
  sum = v;
}

}  // namespace

void threshold(recognizer& q) { thresholdRows(q, nullptr, nullptr); }

void thresholdRows(recognizer& q, rowSource fill, void* user) {
  const int64_t w = q.w;
  const uint64_t s = w / 8 < 1 ? 1 : static_cast<uint64_t>(w / 8);
  const divider div(s);
  // grey < (acc * 95) / (200 s)  <=>  acc >= ceil((grey + 1) * 200 s / 95).
  uint64_t darkFrom[256];
  for (uint64_t g = 0; g < 256; ++g) darkFrom[g] = ((g + 1) * 200 * s + 94) / 95;
  // The two running sums decay by (s - 1) / s per pixel and carry on from row
  // to row; A sweeps right to left on even rows and left to right on odd
  // ones, B the other way. Their order within a row does not change the sums.
  uint64_t a = 0;
  uint64_t b = 0;
  std::vector<uint64_t> acc(static_cast<size_t>(w));
  for (int64_t y = 0; y < q.h; ++y) {
    uint8_t* row = q.pixels.data() + y * w;
    if (fill != nullptr) fill(user, y, row);
    if ((y & 1) != 0) {
      sweep<true, true>(row, w, a, acc.data(), div);
      sweep<false, false>(row, w, b, acc.data(), div);
    } else {
      sweep<false, true>(row, w, a, acc.data(), div);
      sweep<true, false>(row, w, b, acc.data(), div);
    }
    for (int64_t x = 0; x < w; ++x) row[x] = acc[x] >= darkFrom[row[x]] ? kPixelDark : kPixelLight;
  }
}

}  // namespace morvath::qr
