/*
 * Groups capstones in threes that may form one QR grid. testGrouping takes capstone i as the
 * corner, listNeighbours collects free capstones along each of its two axes, and testNeighbours
 * hands the best pair to recordQrGrid. rotateCapstone gives a capstone's corners a common starting
 * point.
 */
#include <cmath>

#include "qr/stages.hpp"
#include "qr/wrapping.hpp"

namespace morvath::qr {

void listNeighbours(const RecognizerState& q, int i, NeighbourList& first, NeighbourList& second) {
  const Capstone& c1 = q.capstones[i];
  first.count = 0;
  second.count = 0;
  for (int j = 0; j < q.capstoneCount; ++j) {
    const Capstone& c2 = q.capstones[j];
    if (j == i || c2.grid >= 0) continue;
    double u = 0;
    double v = 0;
    perspectiveUnmap(c1.c, c2.center, u, v);
    u = std::fabs(u - 3.5);
    v = std::fabs(v - 3.5);
    // Distances are in modules of c1, from its center at 3.5. Offsets of 2 and 14 pass, since 2 <
    // 2.8, and 14 is stored; a diagonal neighbour enters neither list.
    if (u < 0.2 * v) first.items[first.count++] = Neighbour{j, v};
    if (v < 0.2 * u) second.items[second.count++] = Neighbour{j, u};
  }
}

void testGrouping(RecognizerState& q, int i) {
  if (q.capstones[i].grid >= 0) return;
  NeighbourList first;
  NeighbourList second;
  listNeighbours(q, i, first, second);
  if (first.count > 0 && second.count > 0) testNeighbours(q, i, first, second);
}

void testNeighbours(RecognizerState& q, int i, const NeighbourList& first, const NeighbourList& second) {
  // The pair whose distances from capstone i are the most alike.
  int bestFirst = -1;
  int bestSecond = -1;
  double bestScore = 0;
  for (int f = 0; f < first.count; ++f) {
    for (int s = 0; s < second.count; ++s) {
      // Distances 14 and 20 score 0.3, equal ones 0. The divisor is positive, because
      // listNeighbours stores only the strictly larger offset.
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

void rotateCapstone(Capstone& cap, Point h0, Point hd) {
  int best = 0;
  int64_t bestScore = 0;
  for (int k = 0; k < 4; ++k) {
    const Point& p = cap.corners[k];
    // The corner with the lowest signed side value relative to the line from h0 along hd becomes
    // corners[0].
    const int64_t score = wrapSide(p.x, p.y, h0.x, h0.y, hd.x, hd.y);
    if (k == 0 || score < bestScore) {
      best = k;
      bestScore = score;
    }
  }
  std::array<Point, 4> rotated;
  for (int k = 0; k < 4; ++k) rotated[k] = cap.corners[(k + best) % 4];
  cap.corners = rotated;
  // The map ties module (0, 0) to corners[0], so it must be rebuilt after the corners shift.
  perspectiveSetup(cap.c, cap.corners, 7, 7);
}

}  // namespace morvath::qr
