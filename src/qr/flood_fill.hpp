#pragma once

#include <cstdint>

#include "qr/recognizer.hpp"

namespace morvath::qr {

// Span fill of the 4-connected pixels equal to `from` around (x, y), setting
// them to `to` and calling onSpan(y, left, right) once per filled span.
// Recursion is bounded by kMaxFillDepth levels of a few integers each, so it
// fits an ordinary stack; the order of the recursive calls decides which
// pixel the corner searches meet first on ties.
template <class OnSpan>
void floodFillSeed(RecognizerState& q, int64_t x, int64_t y, uint8_t from, uint8_t to, OnSpan&& onSpan,
                   int depth = 0) {
  if (depth >= kMaxFillDepth) return;
  uint8_t* row = q.pixels.data() + y * q.w;
  int64_t left = x;
  int64_t right = x;
  while (left > 0 && row[left - 1] == from) --left;
  while (right < q.w - 1 && row[right + 1] == from) ++right;
  for (int64_t i = left; i <= right; ++i) row[i] = to;
  onSpan(y, left, right);
  if (y > 0) {
    const uint8_t* above = row - q.w;
    for (int64_t i = left; i <= right; ++i) {
      if (above[i] == from) floodFillSeed(q, i, y - 1, from, to, onSpan, depth + 1);
    }
  }
  if (y < q.h - 1) {
    const uint8_t* below = row + q.w;
    for (int64_t i = left; i <= right; ++i) {
      if (below[i] == from) floodFillSeed(q, i, y + 1, from, to, onSpan, depth + 1);
    }
  }
}

// A fill that only relabels.
inline void floodFill(RecognizerState& q, int64_t x, int64_t y, uint8_t from, uint8_t to) {
  floodFillSeed(q, x, y, from, to, [](int64_t, int64_t, int64_t) {});
}

}  // namespace morvath::qr
