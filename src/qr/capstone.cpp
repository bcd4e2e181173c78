#include "qr/stages.hpp"

namespace morvath::qr {

void testCapstone(RecognizerState& q, int64_t x, int64_t y, const std::array<int64_t, 5>& pb) {
  // Labelling order matters: right part of the ring, stone, left part of the ring.
  const int ringRight = regionCode(q, x - pb[4], y);
  const int stone = regionCode(q, x - pb[4] - pb[3] - pb[2], y);
  const int ringLeft = regionCode(q, x - pb[4] - pb[3] - pb[2] - pb[1] - pb[0], y);
  if (ringLeft < 0 || ringRight < 0 || stone < 0) return;
  // The ring must be one connected region around a separate stone.
  if (ringLeft != ringRight || ringLeft == stone) return;
  const Region& stoneRegion = q.regions[stone];
  const Region& ringRegion = q.regions[ringLeft];
  if (stoneRegion.capstone != -1 || ringRegion.capstone != -1) return;
  const int64_t ratio = stoneRegion.count * 100 / ringRegion.count;
  if (ratio < 10 || ratio > 70) return;
  recordCapstone(q, ringLeft, stone);
}

}  // namespace morvath::qr
