#include <cstdint>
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

}  // namespace

void threshold(recognizer& q) {
  const int64_t w = q.w;
  const uint64_t s = w / 8 < 1 ? 1 : static_cast<uint64_t>(w / 8);
  const divider div(s);
  // The two running sums decay by (s - 1) / s per pixel and carry on from row to row.
  uint64_t a = 0;
  uint64_t b = 0;
  std::vector<uint64_t> acc(static_cast<size_t>(w));
  const uint64_t limit = 200 * s;
  for (int64_t y = 0; y < q.h; ++y) {
    uint8_t* row = q.pixels.data() + y * w;
    std::fill(acc.begin(), acc.end(), 0);
    // A sweeps right to left on even rows and left to right on odd ones; B the other way.
    const bool odd = (y & 1) != 0;
    for (int64_t k = 0; k < w; ++k) {
      const int64_t pa = odd ? k : w - 1 - k;
      const int64_t pb = odd ? w - 1 - k : k;
      a = div(a * (s - 1)) + row[pa];
      acc[pa] += a;
      b = div(b * (s - 1)) + row[pb];
      acc[pb] += b;
    }
    // grey < (acc * 95) / (200 s)  <=>  (grey + 1) * 200 s <= acc * 95, without a division.
    for (int64_t x = 0; x < w; ++x) {
      row[x] = (row[x] + 1) * limit <= acc[x] * 95 ? kPixelDark : kPixelLight;
    }
  }
}

}  // namespace morvath::qr
