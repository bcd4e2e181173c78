#include <cstdint>
#include <cstring>
#include <vector>

#include "qr/byte_runs.hpp"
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
  // One pixel of level g: v' = floor(v (s - 1) / s) + g.
  uint64_t step(uint64_t v, uint8_t g) const { return (*this)(v * (s - 1)) + g; }
};

// The step is v' = v - ceil(v / s) + g. While ceil(v / s) keeps one value c,
// v moves by the constant g - c per pixel, for about s / |g - c| pixels: such
// a stretch is worked out at once when it is long enough to repay the
// division, and otherwise walked in plain steps. Screens are mostly long runs
// of background, where v settles (the move is 0 and the rest of the run
// changes nothing) or creeps back towards that after a dark word.
constexpr int64_t kPlainSteps = 8;

struct stretch {
  int64_t steps;  // 0: too short to be worth working out; take plain steps
  uint64_t move;  // g - c, wrapping when negative; the sums never go below 0
};

stretch nextStretch(uint64_t v, uint8_t g, int64_t left, const divider& div) {
  const uint64_t s = div.s;
  if (left < kPlainSteps || s < 2) return {0, 0};
  const uint64_t c = div(v + s - 1);  // ceil(v / s)
  const int64_t delta = static_cast<int64_t>(g) - static_cast<int64_t>(c);
  const auto magnitude = static_cast<uint64_t>(delta < 0 ? -delta : delta);
  if (magnitude * kPlainSteps > s) return {0, 0};
  int64_t n = left;
  if (delta > 0) {
    // v stays at most c s for the steps taken
    n = static_cast<int64_t>((c * s - v) / magnitude) + 1;
  } else if (delta < 0) {
    // v stays above (c - 1) s for the steps taken
    n = static_cast<int64_t>((v - (c - 1) * s - 1) / magnitude) + 1;
  }
  return {n < left ? n : left, static_cast<uint64_t>(delta)};
}

// The sum after `length` pixels of level g, for runs whose sums are not kept.
uint64_t advance(uint64_t v, uint8_t g, int64_t length, const divider& div) {
  while (length > 0) {
    const stretch st = nextStretch(v, g, length, div);
    if (st.steps == 0) {
      const int64_t plain = length < kPlainSteps ? length : kPlainSteps;
      for (int64_t i = 0; i < plain; ++i) v = div.step(v, g);
      length -= plain;
      continue;
    }
    if (st.move == 0) break;
    v += static_cast<uint64_t>(st.steps) * st.move;
    length -= st.steps;
  }
  return v;
}

// The sum at each pixel of a run, stored into (First) or added to acc.
template <bool Forward, bool First>
uint64_t sumsAlong(uint64_t v, const greyRun& run, uint64_t* acc, const divider& div) {
  const int64_t step = Forward ? 1 : -1;
  int64_t x = Forward ? run.start : run.start + run.length - 1;
  auto put = [acc](int64_t at, uint64_t value) { acc[at] = First ? value : acc[at] + value; };
  int64_t left = run.length;
  while (left > 0) {
    const stretch st = nextStretch(v, run.grey, left, div);
    if (st.steps == 0) {
      const int64_t plain = left < kPlainSteps ? left : kPlainSteps;
      for (int64_t i = 0; i < plain; ++i, x += step) {
        v = div.step(v, run.grey);
        put(x, v);
      }
      left -= plain;
      continue;
    }
    for (int64_t i = 0; i < st.steps; ++i) put(x + i * step, v + (static_cast<uint64_t>(i) + 1) * st.move);
    v += static_cast<uint64_t>(st.steps) * st.move;
    x += st.steps * step;
    left -= st.steps;
  }
  return v;
}

// One sweep of a running sum over the row's runs. Pixels at or above
// `neverDark` cannot turn dark whatever the sums are, so only their effect on
// the sum is needed.
template <bool Forward, bool First>
uint64_t sweep(uint64_t v, const greyRun* runs, int64_t count, int neverDark, uint64_t* acc,
               const divider& div) {
  for (int64_t k = 0; k < count; ++k) {
    const greyRun& run = runs[Forward ? k : count - 1 - k];
    v = run.grey >= neverDark ? advance(v, run.grey, run.length, div)
                              : sumsAlong<Forward, First>(v, run, acc, div);
  }
  return v;
}

}  // namespace

int64_t splitRuns(const uint8_t* row, int64_t w, greyRun* runs) {
  int64_t count = 0;
  for (int64_t x = 0; x < w;) {
    const int64_t end = firstOther(row, x + 1, w, row[x]);
    runs[count++] = greyRun{x, end - x, row[x]};
    x = end;
  }
  return count;
}

void threshold(recognizer& q) {
  thresholdRows(
      q,
      [](void* user, int64_t, uint8_t* row, greyRun* runs) {
        return splitRuns(row, static_cast<const recognizer*>(user)->w, runs);
      },
      &q);
}

void thresholdRows(recognizer& q, rowRuns source, void* user) {
  const int64_t w = q.w;
  const uint64_t s = w / 8 < 1 ? 1 : static_cast<uint64_t>(w / 8);
  const divider div(s);
  // grey < (acc * 95) / (200 s)  <=>  acc >= ceil((grey + 1) * 200 s / 95).
  uint64_t darkFrom[256];
  for (uint64_t g = 0; g < 256; ++g) darkFrom[g] = ((g + 1) * 200 * s + 94) / 95;
  // Each sum stays at most 255 s (a step from there gives at most 255 s
  // again), so no pixel needing more than twice that can turn dark.
  int neverDark = 0;
  while (neverDark < 256 && darkFrom[neverDark] <= 2 * 255 * s) ++neverDark;
  // The two running sums decay by (s - 1) / s per pixel and carry on from row
  // to row; A sweeps right to left on even rows and left to right on odd
  // ones, B the other way. Their order within a row does not change the sums.
  uint64_t a = 0;
  uint64_t b = 0;
  std::vector<uint64_t> acc(static_cast<size_t>(w));
  std::vector<greyRun> runs(static_cast<size_t>(w));
  for (int64_t y = 0; y < q.h; ++y) {
    uint8_t* row = q.pixels.data() + y * w;
    const int64_t count = source(user, y, row, runs.data());
    if ((y & 1) != 0) {
      a = sweep<true, true>(a, runs.data(), count, neverDark, acc.data(), div);
      b = sweep<false, false>(b, runs.data(), count, neverDark, acc.data(), div);
    } else {
      a = sweep<false, true>(a, runs.data(), count, neverDark, acc.data(), div);
      b = sweep<true, false>(b, runs.data(), count, neverDark, acc.data(), div);
    }
    for (int64_t k = 0; k < count; ++k) {
      const greyRun& run = runs[k];
      uint8_t* out = row + run.start;
      if (run.grey >= neverDark) {
        std::memset(out, kPixelLight, static_cast<size_t>(run.length));
        continue;
      }
      const uint64_t limit = darkFrom[run.grey];
      const uint64_t* sums = acc.data() + run.start;
      for (int64_t i = 0; i < run.length; ++i) out[i] = sums[i] >= limit ? kPixelDark : kPixelLight;
    }
  }
}

}  // namespace morvath::qr
