/*
 * Thresholds the image, scans every row for finders, and only then tries grouping each capstone.
 */
#include "qr/stages.hpp"

namespace morvath::qr {

void recognizeBuffer(RecognizerState& q) {
  threshold(q);
  findGrids(q);
}

void findGrids(RecognizerState& q) {
  for (int64_t y = 0; y < q.h; ++y) finderScan(q, y);
  for (int i = 0; i < q.capstoneCount; ++i) testGrouping(q, i);
}

}  // namespace morvath::qr
