#include <cmath>
#include <cstdlib>

#include "qr/stages.hpp"

namespace morvath::qr {

int64_t timingScan(const RecognizerState& q, Point p0, Point p1) {
  if (!q.inside(p0.x, p0.y) || !q.inside(p1.x, p1.y)) return -1;
  const int64_t n = p1.x - p0.x;
  const int64_t d = p1.y - p0.y;
  // Bresenham walk along the dominant axis.
  const bool xMajor = std::llabs(n) > std::llabs(d);
  const int64_t dominantDelta = xMajor ? n : d;
  const int64_t minorDelta = xMajor ? d : n;
  const int64_t dominantStep = dominantDelta < 0 ? -1 : 1;
  const int64_t minorStep = minorDelta < 0 ? -1 : 1;
  const int64_t dd = std::llabs(dominantDelta);
  const int64_t nn = std::llabs(minorDelta);
  int64_t x = p0.x;
  int64_t y = p0.y;
  int64_t& dominant = xMajor ? x : y;
  int64_t& minor = xMajor ? y : x;
  int64_t a = 0;
  int64_t run = 0;
  int64_t count = 0;
  for (int64_t i = 0; i <= dd; ++i) {
    if (!q.inside(x, y)) break;
    // A dark pixel after at least two light ones starts a new timing module.
    if (q.at(x, y) != 0) {
      if (run >= 2) ++count;
      run = 0;
    } else {
      ++run;
    }
    dominant += dominantStep;
    a += nn;
    if (a >= dd) {
      minor += minorStep;
      a -= dd;
    }
  }
  return count;
}

int measureTimingPattern(RecognizerState& q, int index) {
  Grid& grid = q.grids[index];
  // Center of the module of each finder pattern nearest the timing patterns.
  static constexpr double kU[3] = {6.5, 6.5, 0.5};
  static constexpr double kV[3] = {0.5, 6.5, 6.5};
  for (int k = 0; k < 3; ++k) grid.tpep[k] = perspectiveMap(q.capstones[grid.caps[k]].c, kU[k], kV[k]);
  grid.hscan = timingScan(q, grid.tpep[1], grid.tpep[2]);
  grid.vscan = timingScan(q, grid.tpep[1], grid.tpep[0]);
  const int64_t scan = grid.hscan > grid.vscan ? grid.hscan : grid.vscan;
  if (scan < 0) return -1;
  grid.gridSize = static_cast<int>(((2 * scan - 2) / 4) * 4 + 17);
  return 0;
}

int estimateGridSize(const RecognizerState& q, int index) {
  const Grid& grid = q.grids[index];
  // The outer capstones' centers in the corner capstone's 7 x 7 frame lie
  // gridSize - 7 modules along its two axes.
  const Capstone& corner = q.capstones[grid.caps[1]];
  double u0 = 0, v0 = 0, u2 = 0, v2 = 0;
  perspectiveUnmap(corner.c, q.capstones[grid.caps[0]].center, u0, v0);
  perspectiveUnmap(corner.c, q.capstones[grid.caps[2]].center, u2, v2);
  const double span = (std::hypot(u0 - 3.5, v0 - 3.5) + std::hypot(u2 - 3.5, v2 - 3.5)) / 2;
  if (!std::isfinite(span)) return 0;
  const double version = std::round((span + 7 - 17) / 4);
  if (version < 1 || version > kMaxVersion) return 0;
  return 17 + 4 * static_cast<int>(version);
}

bool lineIntersect(Point p0, Point p1, Point q0, Point q1, Point& r) {
  const int64_t a1 = p0.y - p1.y;
  const int64_t b1 = p1.x - p0.x;
  const int64_t a2 = q0.y - q1.y;
  const int64_t b2 = q1.x - q0.x;
  const int64_t e1 = a1 * p1.x + b1 * p1.y;
  const int64_t e2 = a2 * q1.x + b2 * q1.y;
  const int64_t det = a1 * b2 - b1 * a2;
  if (det == 0) return false;
  r = Point{(b2 * e1 - b1 * e2) / det, (a1 * e2 - a2 * e1) / det};
  return true;
}

}  // namespace morvath::qr
