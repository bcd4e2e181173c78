#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qr/byte_runs.hpp"
#include "qr/recognizer.hpp"

namespace morvath::qr {

namespace fill {

// Pixels of one label within a row. Dark pixels are found by their byte
// alone, sixteen at a time: the fills that label regions, a photo's dark
// background among them, meet no other label.
struct RowMatch {
  const RecognizerState& q;
  int32_t label;

  bool at(size_t i) const { return q.label(i) == label; }
  // Start of the run of `label` ending before column x of the row at `row`.
  int64_t runStart(size_t row, int64_t x) const {
    if (label < kPixelLabelled) return qr::runStart(q.pixels.data() + row, 0, x, static_cast<uint8_t>(label));
    while (x > 0 && at(row + static_cast<size_t>(x - 1))) --x;
    return x;
  }
  // First column at or after x whose pixel is not `label`, else the width.
  int64_t runEnd(size_t row, int64_t x) const {
    if (label < kPixelLabelled) return firstOther(q.pixels.data() + row, x, q.w, static_cast<uint8_t>(label));
    while (x < q.w && at(row + static_cast<size_t>(x))) ++x;
    return x;
  }
  // First column from x to `last` whose pixel is `label`, else last + 1.
  int64_t next(size_t row, int64_t x, int64_t last) const {
    if (label < kPixelLabelled)
      return firstEqual(q.pixels.data() + row, x, last + 1, static_cast<uint8_t>(label));
    while (x <= last && !at(row + static_cast<size_t>(x))) ++x;
    return x;
  }
};

// Labels columns left to right of the row at `row` as `to`.
inline void labelSpan(RecognizerState& q, size_t row, int64_t left, int64_t right, int32_t to) {
  const auto first = row + static_cast<size_t>(left);
  const auto n = static_cast<size_t>(right - left + 1);
  if (to < kPixelLabelled) {
    std::memset(q.pixels.data() + first, to, n);
    return;
  }
  std::memset(q.pixels.data() + first, kPixelLabelled, n);
  std::fill_n(&q.labels[first], n, to);
}

}  // namespace fill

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
  const fill::RowMatch match{q, from};
  const auto row = static_cast<size_t>(y * q.w);
  // The seed itself is not tested: the span reaches from it both ways.
  const int64_t left = match.runStart(row, x);
  const int64_t right = x + 1 < q.w ? match.runEnd(row, x + 1) - 1 : x;
  fill::labelSpan(q, row, left, right, to);
  onSpan(y, left, right);
  // Each pixel of the neighbouring row is tested when the walk reaches it,
  // after the fills from the pixels before it.
  if (y > 0) {
    const size_t above = row - static_cast<size_t>(q.w);
    for (int64_t i = match.next(above, left, right); i <= right; i = match.next(above, i + 1, right))
      floodFillSeed(q, i, y - 1, from, to, onSpan, depth + 1);
  }
  if (y < q.h - 1) {
    const size_t below = row + static_cast<size_t>(q.w);
    for (int64_t i = match.next(below, left, right); i <= right; i = match.next(below, i + 1, right))
      floodFillSeed(q, i, y + 1, from, to, onSpan, depth + 1);
  }
}

// A fill that only relabels.
inline void floodFill(RecognizerState& q, int64_t x, int64_t y, int32_t from, int32_t to) {
  floodFillSeed(q, x, y, from, to, [](int64_t, int64_t, int64_t) {});
}

}  // namespace morvath::qr
