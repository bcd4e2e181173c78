#include "qr/stages.hpp"

namespace morvath::qr {

void testCapstone(RecognizerState& q, int64_t x, int64_t y, const std::array<int64_t, 5>& pb) {
  // Labelling order matters: right part of the ring, stone, left part of the ring.
  const int ringRight = regionCode(q, x - pb[4], y);
  if (ringRight < 0) return;
  // The ring must be one connected region: the fill of its right part has
  // labelled the left part too, or the runs are no ring. Text and noise
  // make most candidates, whose left and right runs are apart: their stone
  // and left run are not labelled for nothing.
  const int64_t leftX = x - pb[4] - pb[3] - pb[2] - pb[1] - pb[0];
  if (!q.inside(leftX, y) || q.label(leftX, y) != ringRight) return;
  const int stone = regionCode(q, x - pb[4] - pb[3] - pb[2], y);
  const int ringLeft = regionCode(q, leftX, y);
  if (ringLeft < 0 || stone < 0) return;
  // ... around a separate stone.
  if (ringLeft != ringRight || ringLeft == stone) return;
  const Region& stoneRegion = q.regions[stone];
  const Region& ringRegion = q.regions[ringLeft];
  if (stoneRegion.capstone != -1 || ringRegion.capstone != -1) return;
  const int64_t ratio = stoneRegion.count * 100 / ringRegion.count;
  if (ratio < 10 || ratio > 70) return;
  recordCapstone(q, ringLeft, stone);
}

}  // namespace morvath::qr
