#include "qr/stages.hpp"

namespace morvath::qr {

// Recursion is bounded by kMaxFillDepth levels of a few integers each, so it
// fits an ordinary stack; the order of the recursive calls decides which
// pixel the corner searches meet first on ties.
void floodFillSeed(recognizer& q, int64_t x, int64_t y, uint8_t from, uint8_t to, spanFunc func, void* user,
                   int depth) {
  if (depth >= kMaxFillDepth) return;
  uint8_t* row = q.pixels.data() + y * q.w;
  int64_t left = x;
  int64_t right = x;
  while (left > 0 && row[left - 1] == from) --left;
  while (right < q.w - 1 && row[right + 1] == from) ++right;
  for (int64_t i = left; i <= right; ++i) row[i] = to;
  if (func != nullptr) func(user, y, left, right);
  if (y > 0) {
    const uint8_t* above = row - q.w;
    for (int64_t i = left; i <= right; ++i) {
      if (above[i] == from) floodFillSeed(q, i, y - 1, from, to, func, user, depth + 1);
    }
  }
  if (y < q.h - 1) {
    const uint8_t* below = row + q.w;
    for (int64_t i = left; i <= right; ++i) {
      if (below[i] == from) floodFillSeed(q, i, y + 1, from, to, func, user, depth + 1);
    }
  }
}

void areaCount(void* region, int64_t /*y*/, int64_t left, int64_t right) {
  static_cast<qrRegion*>(region)->count += right - left + 1;
}

}  // namespace morvath::qr
