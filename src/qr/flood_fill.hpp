#pragma once

#include <cstdint>

#include "qr/recognizer.hpp"

namespace morvath::qr {

// Span fill of the 4-connected pixels labelled `from` around (x, y),
// labelling them `to` and calling onSpan(y, left, right) once per filled
// span. Recursion is bounded by kMaxFillDepth levels of a few integers each,
// so it fits an ordinary stack; the order of the recursive calls decides
// which pixel the corner searches meet first on ties.
template <class OnSpan>
void floodFillSeed(RecognizerState& q, int64_t x, int64_t y, int32_t from, int32_t to, OnSpan&& onSpan,
                   int depth = 0) {
  if (depth >= kMaxFillDepth) return;
  if (depth == 0) q.ensureLabels();
  const auto row = static_cast<size_t>(y * q.w);
  int64_t left = x;
  int64_t right = x;
  while (left > 0 && q.label(row + static_cast<size_t>(left - 1)) == from) --left;
  while (right < q.w - 1 && q.label(row + static_cast<size_t>(right + 1)) == from) ++right;
  for (int64_t i = left; i <= right; ++i) q.setLabel(row + static_cast<size_t>(i), to);
  onSpan(y, left, right);
  if (y > 0) {
    const size_t above = row - static_cast<size_t>(q.w);
    for (int64_t i = left; i <= right; ++i) {
      if (q.label(above + static_cast<size_t>(i)) == from)
        floodFillSeed(q, i, y - 1, from, to, onSpan, depth + 1);
    }
  }
  if (y < q.h - 1) {
    const size_t below = row + static_cast<size_t>(q.w);
    for (int64_t i = left; i <= right; ++i) {
      if (q.label(below + static_cast<size_t>(i)) == from)
        floodFillSeed(q, i, y + 1, from, to, onSpan, depth + 1);
    }
  }
}

// A fill that only relabels.
inline void floodFill(RecognizerState& q, int64_t x, int64_t y, int32_t from, int32_t to) {
  floodFillSeed(q, x, y, from, to, [](int64_t, int64_t, int64_t) {});
}

}  // namespace morvath::qr
