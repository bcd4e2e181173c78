#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qr/byte_runs.hpp"
#include "qr/stages.hpp"

// The running sums are kept as deficits d = 255 s - v below their largest
// possible value 255 s. A step v' = floor(v (s - 1) / s) + g then reads
// d' = d - floor(d / s) + (255 - g): one multiply-high and two adds from one
// pixel to the next, which is the whole stage's critical path.
namespace morvath::qr {

namespace {

// Exact floor(n / d) by one multiply-high instead of a division, for the
// numbers met here: n below 2^64 / d.
struct Divider {
  uint64_t magic = 0;  // ceil(2^64 / d), d >= 2
  Divider() = default;
  explicit Divider(uint64_t d) : magic(~uint64_t{0} / d + 1) {}
  uint64_t operator()(uint64_t n) const {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
  }
};

// Within a run of one level, while floor(d / s) keeps one value k, d moves by
// the constant (255 - g) - k per pixel, for about s / |move| pixels: such a
// stretch is worked out at once when it is long enough to repay the work, and
// otherwise walked in plain steps. Screens are mostly long runs of
// background, where d settles (the move is 0 and the rest of the run changes
// nothing) or creeps back towards that after a dark word.
constexpr int64_t kPlainSteps = 8;

struct Stretch {
  int64_t steps;  // 0: too short to be worth working out; take plain steps
  int64_t move;
};

// The sums' arithmetic for a window of s >= 2 pixels.
struct SumStepper {
  uint64_t s;
  Divider byWindow;
  std::array<Divider, 256> byMove;  // for the stretch lengths; |move| <= 255

  explicit SumStepper(uint64_t window) : s(window), byWindow(window) {
    for (uint64_t m = 2; m < byMove.size(); ++m) byMove[m] = Divider(m);
  }
  // The level's part is added beside the multiplication, off the chain.
  uint64_t step(uint64_t d, uint8_t g) const { return (d + (255u - g)) - byWindow(d); }

  // The stretch from d at level g, however short; a settled one (move 0)
  // lasts for ever.
  Stretch from(uint64_t d, uint8_t g) const {
    const uint64_t k = byWindow(d);
    const int64_t move = static_cast<int64_t>(255 - g) - static_cast<int64_t>(k);
    if (move == 0) return {INT64_MAX, 0};
    const auto magnitude = static_cast<uint64_t>(move < 0 ? -move : move);
    // Falling, d stays at least k s for the steps taken; rising, below (k + 1) s.
    const uint64_t room = move < 0 ? d - k * s : k * s + s - 1 - d;
    return {static_cast<int64_t>(magnitude == 1 ? room : byMove[magnitude](room)) + 1, move};
  }

  // The stretch from d within the `left` pixels of the run when it is worth
  // working out, else none.
  Stretch next(uint64_t d, uint8_t g, int64_t left) const {
    const Stretch st = from(d, g);
    if (static_cast<uint64_t>(st.move < 0 ? -st.move : st.move) * kPlainSteps > s) return {0, 0};
    return {st.steps < left ? st.steps : left, st.move};
  }

  // The deficit after `length` pixels of level g, taking each stretch whole
  // however short, for runs whose deficits need not be kept.
  uint64_t advance(uint64_t d, uint8_t g, int64_t length) const {
    const uint64_t add = 255u - g;
    const uint64_t k = byWindow(d);
    // The common case after a dark stretch: falling towards the settled
    // level `add` by less than s per pixel, so each level is left for the one
    // below, entered at remainder s - fall + (r mod fall). The chain from
    // level to level is then one multiply-high and a multiply.
    if (k > add && k - add < s) {
      uint64_t r = d - k * s;
      for (uint64_t fall = k - add; fall > 0; --fall) {
        const auto steps = static_cast<int64_t>(fall == 1 ? r : byMove[fall](r)) + 1;
        if (steps >= length) return (add + fall) * s + r - static_cast<uint64_t>(length) * fall;
        length -= steps;
        r = r + s - static_cast<uint64_t>(steps) * fall;
      }
      return add * s + r;  // settled
    }
    // Otherwise stretch by stretch; one falling by s or more per pixel lasts
    // one pixel, so the level is found anew each time.
    while (length > 0) {
      const Stretch st = from(d, g);
      if (st.move == 0) break;  // settled
      d += static_cast<uint64_t>(st.steps < length ? st.steps : length) * static_cast<uint64_t>(st.move);
      length -= st.steps;
    }
    return d;
  }
};

// A row's runs for the sweeps: long runs of one level stay, and each stretch
// of shorter runs becomes one mixed run, walked pixel by pixel from the row's
// grey bytes without a turn per run. Runs up to a few dozen pixels rarely
// hold a stretch worth working out.
constexpr int64_t kLongRun = 64;
constexpr uint16_t kMixed = 256;

struct SweepRun {
  int64_t start;
  int64_t length;
  uint16_t grey;  // or kMixed
};

int64_t groupRuns(const GreyRun* runs, int64_t count, SweepRun* out) {
  int64_t n = 0;
  for (int64_t k = 0; k < count; ++k) {
    const GreyRun& r = runs[k];
    if (r.length >= kLongRun) {
      out[n++] = SweepRun{r.start, r.length, r.grey};
    } else if (n > 0 && out[n - 1].grey == kMixed) {
      out[n - 1].length += r.length;
    } else {
      out[n++] = SweepRun{r.start, r.length, kMixed};
    }
  }
  return n;
}

// One sum's sweep over a row. Stretches and settled runs are taken as they
// come; between them the sum is walked in plain steps, which the row's two
// sweeps take side by side (see sweepRow). The deficit at each pixel walked
// in plain steps, and at each pixel of a run that can turn dark, goes into
// `sums`.
template <bool Forward>
struct SweepCursor {
  const SweepRun* runs;
  int64_t count;
  int neverDark;
  uint64_t* sums;
  const SumStepper& stepper;
  uint64_t d;
  int64_t taken = 0;  // runs finished
  int64_t left = 0;   // pixels left in the current run
  int64_t x = 0;      // next pixel
  uint16_t level = 0;

  static constexpr int64_t kDir = Forward ? 1 : -1;

  // Takes stretches until plain steps are due; returns how many may be taken
  // before the next look for a stretch (0 at the end of the row).
  int64_t plainAhead() {
    while (taken < count) {
      if (left == 0) {
        const SweepRun& run = runs[Forward ? taken : count - 1 - taken];
        left = run.length;
        x = Forward ? run.start : run.start + run.length - 1;
        level = run.grey;
      }
      if (level == kMixed) return left;
      if (level >= neverDark) {
        d = stepper.advance(d, static_cast<uint8_t>(level), left);
        left = 0;
        ++taken;
        continue;
      }
      const Stretch st = stepper.next(d, static_cast<uint8_t>(level), left);
      if (st.steps == 0) return left < kPlainSteps ? left : kPlainSteps;
      takeStretch(st);
    }
    return 0;
  }

  void tookPlain(uint64_t sum, int64_t steps) {
    d = sum;
    x += steps * kDir;
    left -= steps;
    if (left == 0) ++taken;
  }

  void takeStretch(const Stretch& st) {
    const bool keep = level < neverDark;
    if (st.move == 0 && !keep) {
      left = 0;  // settled: the rest of the run changes nothing
    } else {
      const auto move = static_cast<uint64_t>(st.move);  // wraps when falling; d stays >= 0
      if (keep) {
        for (int64_t i = 0; i < st.steps; ++i) sums[x + i * kDir] = d + (static_cast<uint64_t>(i) + 1) * move;
      }
      d += static_cast<uint64_t>(st.steps) * move;
      x += st.steps * kDir;
      left -= st.steps;
    }
    if (left == 0) ++taken;
  }
};

// `steps` plain steps of one cursor. Locals throughout: the stores into sums
// could alias the cursor's members, which would put a store and a reload
// into every step of the chain.
template <class Cursor>
void plainSteps(Cursor& c, const uint8_t* grey, int64_t steps) {
  uint64_t d = c.d;
  for (int64_t i = 0, at = c.x; i < steps; ++i, at += Cursor::kDir)
    c.sums[at] = d = c.stepper.step(d, grey[at]);
  c.tookPlain(d, steps);
}

// Both sweeps of one row. Each sum is a serial chain of one multiply-high
// and two adds per pixel; taking a step of each in turn lets the processor
// work on both chains at once.
template <bool AForward>
void sweepRow(uint64_t& a, uint64_t& b, const SweepRun* runs, int64_t count, const uint8_t* grey,
              int neverDark, uint64_t* sumsA, uint64_t* sumsB, const SumStepper& stepper) {
  SweepCursor<AForward> ca{runs, count, neverDark, sumsA, stepper, a};
  SweepCursor<!AForward> cb{runs, count, neverDark, sumsB, stepper, b};
  for (;;) {
    const int64_t aheadA = ca.plainAhead();
    const int64_t aheadB = cb.plainAhead();
    if (aheadA == 0 || aheadB == 0) break;
    const int64_t steps = aheadA < aheadB ? aheadA : aheadB;
    uint64_t dA = ca.d;
    uint64_t dB = cb.d;
    for (int64_t i = 0, xA = ca.x, xB = cb.x; i < steps; ++i, xA += ca.kDir, xB += cb.kDir) {
      sumsA[xA] = dA = stepper.step(dA, grey[xA]);
      sumsB[xB] = dB = stepper.step(dB, grey[xB]);
    }
    ca.tookPlain(dA, steps);
    cb.tookPlain(dB, steps);
  }
  for (int64_t steps; (steps = ca.plainAhead()) > 0;) plainSteps(ca, grey, steps);
  for (int64_t steps; (steps = cb.plainAhead()) > 0;) plainSteps(cb, grey, steps);
  a = ca.d;
  b = cb.d;
}

}  // namespace

namespace {

// Bit i of the word for columns base to base + 63: the byte at column
// base + i equals the one before it. Column 0 has none; columns past the
// row count as equal, so that no run seems to end there.
uint64_t sameAsBefore(const uint8_t* row, int64_t base, int64_t w) {
  uint64_t bits = 0;
  int64_t i = 0;
#if defined(__SSE2__)
  if (base > 0) {
    for (; i + 16 <= 64 && base + i + 16 <= w; i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base + i - 1));
      bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))))
              << i;
    }
  }
#endif
  for (; i < 64; ++i) {
    const int64_t x = base + i;
    const bool same = x >= w || (x > 0 && row[x] == row[x - 1]);
    bits |= static_cast<uint64_t>(same ? 1 : 0) << i;
  }
  return bits;
}

}  // namespace

int64_t splitRuns(const uint8_t* row, int64_t w, GreyRun* runs) {
  int64_t count = 0;
  // The bytes from `loose` on are not given yet: they go in pieces of under
  // kLongRun bytes, which the sweeps walk pixel by pixel whatever their levels.
  int64_t loose = 0;
  const auto pieces = [&](int64_t end) {
    for (; loose < end; loose += kLongRun - 1) {
      const int64_t length = end - loose < kLongRun - 1 ? end - loose : kLongRun - 1;
      runs[count++] = GreyRun{loose, length, row[loose]};
    }
    loose = end;
  };
  const auto run = [&](int64_t start, int64_t end) {
    if (end - start < kLongRun) return;
    pieces(start);
    runs[count++] = GreyRun{start, end - start, row[start]};
    loose = end;
  };
  // Photos change level at almost every pixel: the runs are told by where a
  // byte differs from the one before it, 64 columns a word. Runs between two
  // such places within one word are shorter than kLongRun: only the run that
  // reaches into a word and the one that leaves it can be long.
  int64_t start = 0;  // of the run that the words so far leave open
  for (int64_t base = 0; base < w; base += 64) {
    const uint64_t same = sameAsBefore(row, base, w);
    if (same == ~uint64_t{0}) continue;
    run(start, base + std::countr_one(same));
    start = base + 63 - std::countl_one(same);
  }
  run(start, w);
  pieces(w);
  return count;
}

void threshold(RecognizerState& q) {
  const int64_t w = q.w;
  thresholdRows(q, [w](int64_t, uint8_t* row, GreyRun* runs) { return splitRuns(row, w, runs); });
}

namespace {

// grey < (acc * p) / (200 s)  <=>  acc >= ceil((grey + 1) * 200 s / p),
// and with acc = 510 s - dA - dB that is dA + dB <= darkUpTo[grey]. Levels
// needing more than the largest acc can never turn dark: the first such
// level is returned.
int darkLimits(uint64_t s, int percent, std::array<int64_t, 256>& darkUpTo) {
  const auto p = static_cast<uint64_t>(percent);
  int neverDark = 256;
  for (uint64_t g = 256; g-- > 0;) {
    const uint64_t darkFrom = ((g + 1) * 200 * s + p - 1) / p;
    darkUpTo[g] = static_cast<int64_t>(510 * s) - static_cast<int64_t>(darkFrom);
    if (darkUpTo[g] < 0) neverDark = static_cast<int>(g);
  }
  return neverDark;
}

// One run's pixels from the sums: `out` holds their grey levels and gets
// their classes.
void classify(uint8_t* out, const uint64_t* fromA, const uint64_t* fromB, int64_t length, uint16_t grey,
              int neverDark, const std::array<int64_t, 256>& darkUpTo) {
  if (grey == kMixed) {
    for (int64_t i = 0; i < length; ++i) {
      out[i] = static_cast<int64_t>(fromA[i] + fromB[i]) <= darkUpTo[out[i]] ? kPixelDark : kPixelLight;
    }
  } else if (grey >= neverDark) {
    std::memset(out, kPixelLight, static_cast<size_t>(length));
  } else {
    const int64_t limit = darkUpTo[grey];
    for (int64_t i = 0; i < length; ++i) {
      out[i] = static_cast<int64_t>(fromA[i] + fromB[i]) <= limit ? kPixelDark : kPixelLight;
    }
  }
}

}  // namespace

void thresholdRowsFrom(RecognizerState& q, RowSource source, const ThresholdRule& rule,
                       const AlsoRule* also) {
  const int64_t w = q.w;
  // With a window of 1 each sum is the pixel's own level, both sums together
  // twice that, and no level lies below 95% of itself: nothing is dark.
  if (w < 2 * rule.windowDivisor) {
    std::memset(q.pixels.data(), kPixelLight, q.pixels.size());
    if (also != nullptr) std::memset(also->pixels, kPixelLight, q.pixels.size());
    return;
  }
  const auto s = static_cast<uint64_t>(w / rule.windowDivisor);
  const SumStepper stepper(s);
  std::array<int64_t, 256> darkUpTo{};
  std::array<int64_t, 256> alsoDarkUpTo{};
  const int ownNeverDark = darkLimits(s, rule.percent, darkUpTo);
  const int alsoNeverDark = also != nullptr ? darkLimits(s, also->rule.percent, alsoDarkUpTo) : 0;
  // The sums are kept wherever either rule may turn a pixel dark.
  const int neverDark = ownNeverDark > alsoNeverDark ? ownNeverDark : alsoNeverDark;
  // Both sums start at 0 and carry on from row to row; A sweeps right to left
  // on even rows and left to right on odd ones, B the other way.
  uint64_t a = 255 * s;
  uint64_t b = 255 * s;
  std::vector<uint64_t> sumsA(static_cast<size_t>(w));
  std::vector<uint64_t> sumsB(static_cast<size_t>(w));
  std::vector<GreyRun> runs(static_cast<size_t>(w));
  std::vector<SweepRun> grouped(static_cast<size_t>(w));
  for (int64_t y = 0; y < q.h; ++y) {
    uint8_t* row = q.pixels.data() + y * w;
    const int64_t count = groupRuns(runs.data(), source(y, row, runs.data()), grouped.data());
    if ((y & 1) != 0) {
      sweepRow<true>(a, b, grouped.data(), count, row, neverDark, sumsA.data(), sumsB.data(), stepper);
    } else {
      sweepRow<false>(a, b, grouped.data(), count, row, neverDark, sumsA.data(), sumsB.data(), stepper);
    }
    for (int64_t k = 0; k < count; ++k) {
      const SweepRun& run = grouped[k];
      uint8_t* out = row + run.start;
      const uint64_t* fromA = sumsA.data() + run.start;
      const uint64_t* fromB = sumsB.data() + run.start;
      // The second rule's classes first, while the row still holds the grey
      // levels.
      if (also != nullptr) {
        uint8_t* alsoOut = also->pixels + y * w + run.start;
        std::memcpy(alsoOut, out, static_cast<size_t>(run.length));
        classify(alsoOut, fromA, fromB, run.length, run.grey, alsoNeverDark, alsoDarkUpTo);
      }
      classify(out, fromA, fromB, run.length, run.grey, ownNeverDark, darkUpTo);
    }
  }
}

}  // namespace morvath::qr
