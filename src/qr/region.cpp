#include "qr/flood_fill.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

int regionCode(RecognizerState& q, int64_t x, int64_t y) {
  if (!q.inside(x, y)) return -1;
  const int32_t label = q.label(x, y);
  if (label >= kPixelLabelled) return label;
  if (label == kPixelLight) return -1;
  // A dark pixel met once the code space is used up stays unlabelled.
  if (q.regionCount >= kMaxRegions) return -1;
  const int code = q.regionCount++;
  if (static_cast<size_t>(code) >= q.regions.size()) q.regions.resize(static_cast<size_t>(code) + 1);
  Region& region = q.regions[static_cast<size_t>(code)];
  region = Region{Point{x, y}};
  floodFillSeed(q, x, y, kPixelDark, code,
                [&region](int64_t row, int64_t left, int64_t right) { areaCount(region, row, left, right); });
  return code;
}

}  // namespace morvath::qr
