#include "qr/flood_fill.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

int regionCode(RecognizerState& q, int64_t x, int64_t y) {
  if (!q.inside(x, y)) return -1;
  const uint8_t pixel = q.at(x, y);
  if (pixel >= 2) return pixel;
  if (pixel == kPixelLight) return -1;
  // A dark pixel met once the code space is used up stays unlabelled.
  if (q.regionCount >= kMaxRegions) return -1;
  const int code = q.regionCount++;
  Region& region = q.regions[code];
  region = Region{Point{x, y}, 0, -1};
  floodFillSeed(q, x, y, kPixelDark, static_cast<uint8_t>(code),
                [&region](int64_t row, int64_t left, int64_t right) { areaCount(region, row, left, right); });
  return code;
}

}  // namespace morvath::qr
