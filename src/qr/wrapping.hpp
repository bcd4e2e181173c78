#pragma once

#include <cstdint>

// Signed 64-bit arithmetic that wraps around in two's complement instead of
// being undefined: points from a map that failed are the most negative
// integer, and the scores and directions computed from them must still be
// some defined number (such grids then fail their later checks).
namespace morvath::qr {

inline int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t wrapNeg(int64_t a) { return wrapSub(0, a); }

// The cross-product form (a.x - o.x) (-d.y) + (a.y - o.y) d.x used for sides of lines.
inline int64_t wrapSide(int64_t ax, int64_t ay, int64_t ox, int64_t oy, int64_t dx, int64_t dy) {
  return wrapAdd(wrapMul(wrapSub(ax, ox), wrapNeg(dy)), wrapMul(wrapSub(ay, oy), dx));
}

}  // namespace morvath::qr
