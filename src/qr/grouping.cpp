#include <cmath>

#include "qr/stages.hpp"
#include "qr/wrapping.hpp"

namespace morvath::qr {

void testGrouping(recognizer& q, int i) {
  const qrCapstone& c1 = q.capstones[i];
  if (c1.qrGrid >= 0) return;
  // Free capstones lying roughly on this one's column line (first) or row line (second).
  neighbourList first;
  neighbourList second;
  for (int j = 0; j < q.capstoneCount; ++j) {
    const qrCapstone& c2 = q.capstones[j];
    if (j == i || c2.qrGrid >= 0) continue;
    double u = 0;
    double v = 0;
    perspectiveUnmap(c1.c, c2.center, u, v);
    u = std::fabs(u - 3.5);
    v = std::fabs(v - 3.5);
    if (u < 0.2 * v) first.items[first.count++] = neighbour{j, v};
    if (v < 0.2 * u) second.items[second.count++] = neighbour{j, u};
  }
  if (first.count > 0 && second.count > 0) testNeighbours(q, i, first, second);
}

void testNeighbours(recognizer& q, int i, const neighbourList& first, const neighbourList& second) {
  // The pair whose distances from capstone i are the most alike.
  int bestFirst = -1;
  int bestSecond = -1;
  double bestScore = 0;
  for (int f = 0; f < first.count; ++f) {
    for (int s = 0; s < second.count; ++s) {
      const double score = std::fabs(1.0 - first.items[f].distance / second.items[s].distance);
      if (score > 2.5) continue;
      if (bestFirst < 0 || score < bestScore) {
        bestFirst = first.items[f].index;
        bestSecond = second.items[s].index;
        bestScore = score;
      }
    }
  }
  if (bestFirst >= 0) recordQrGrid(q, bestFirst, i, bestSecond);
}

void rotateCapstone(qrCapstone& cap, point h0, point hd) {
  int best = 0;
  int64_t bestScore = 0;
  for (int k = 0; k < 4; ++k) {
    const point& p = cap.corners[k];
    const int64_t score = wrapSide(p.x, p.y, h0.x, h0.y, hd.x, hd.y);
    if (k == 0 || score < bestScore) {
      best = k;
      bestScore = score;
    }
  }
  std::array<point, 4> rotated;
  for (int k = 0; k < 4; ++k) rotated[k] = cap.corners[(k + best) % 4];
  cap.corners = rotated;
  perspectiveSetup(cap.c, cap.corners, 7, 7);
}

}  // namespace morvath::qr
