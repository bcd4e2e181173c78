#include <algorithm>
#include <cmath>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

double distance(Point a, Point b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Whether four corners in rotational order make a near square: sides and
// diagonals each within a few pixels' worth of one another.
bool nearSquare(const std::array<Point, 4>& c) {
  double shortest = 1e18, longest = 0;
  for (int k = 0; k < 4; ++k) {
    const double side = distance(c[k], c[(k + 1) % 4]);
    shortest = std::min(shortest, side);
    longest = std::max(longest, side);
  }
  const double d0 = distance(c[0], c[2]), d1 = distance(c[1], c[3]);
  return shortest > 0 && longest <= 1.3 * shortest && std::max(d0, d1) <= 1.25 * std::min(d0, d1);
}

// Blur and JPEG join rings to the modules beside them, and the farthest
// pixel of such a ring is no corner. The stone, inside its light ring,
// keeps its square shape: a ring whose corners make no square takes the
// stone's corners pushed out from its center by 7/3.
void checkRingByStone(RecognizerState& q, Capstone& cap) {
  if (nearSquare(cap.corners)) return;
  // A degenerate ring maps its center outside the picture.
  const Point ref = q.inside(cap.center.x, cap.center.y) ? cap.center : q.regions[cap.stone].seed;
  std::array<Point, 4> stone{};
  findRegionCorners(q, cap.stone, ref, stone);
  if (!nearSquare(stone)) return;
  double cx = 0, cy = 0;
  for (const Point& p : stone) {
    cx += static_cast<double>(p.x) / 4;
    cy += static_cast<double>(p.y) / 4;
  }
  for (int k = 0; k < 4; ++k) {
    const double dx = static_cast<double>(stone[k].x) - cx, dy = static_cast<double>(stone[k].y) - cy;
    // Corner pixels lie about 0.7 pixels inside the outline's corner.
    const double r = std::max(1.0, std::hypot(dx, dy));
    const double grow = ((r + 0.7) * 7 / 3 - 0.7) / r;
    cap.corners[k] = Point{static_cast<int64_t>(std::lround(cx + dx * grow)),
                           static_cast<int64_t>(std::lround(cy + dy * grow))};
  }
  perspectiveSetup(cap.c, cap.corners, 7, 7);
  cap.center = perspectiveMap(cap.c, 3.5, 3.5);
}

// Data modules can make a dark blob on both sides of another in one row,
// with finder-like runs: a finder's stone lies at its ring's center, and
// such a blob seldom does. A look-alike taken for a finder would take a true
// finder's place in a grid.
bool stoneCentered(const Region& stone, const Capstone& cap) {
  const double n = static_cast<double>(stone.count);
  const double x = static_cast<double>(stone.sumX) / n;
  const double y = static_cast<double>(stone.sumY) / n;
  double u = 0;
  double v = 0;
  perspectiveUnmapExact(cap.c, x, y, u, v);
  return std::fabs(u - 3.5) <= 1.5 && std::fabs(v - 3.5) <= 1.5;
}

}  // namespace

void recordCapstone(RecognizerState& q, int ring, int stone) {
  if (q.capstoneCount >= kMaxCapstones) return;
  Capstone cap{};
  cap.grid = -1;
  cap.ring = ring;
  cap.stone = stone;
  findRegionCorners(q, ring, q.regions[stone].seed, cap.corners);
  perspectiveSetup(cap.c, cap.corners, 7, 7);
  cap.center = perspectiveMap(cap.c, 3.5, 3.5);
  checkRingByStone(q, cap);
  if (!stoneCentered(q.regions[stone], cap)) {
    q.regions[stone].capstone = kNoCapstone;
    return;
  }
  const int index = q.capstoneCount++;
  q.capstones[index] = cap;
  q.regions[ring].capstone = index;
  q.regions[stone].capstone = index;
}

}  // namespace morvath::qr
