#include <algorithm>
#include <cmath>

#include "qr/stages.hpp"
#include "qr/wrapping.hpp"

namespace morvath::qr {

namespace {

using Wide = __int128;

int64_t moduleArea(Point a, Point p, Point c) {
  const int64_t cross =
      wrapAdd(wrapMul(wrapSub(a.x, p.x), wrapSub(p.y, c.y)), wrapMul(wrapSub(a.y, p.y), wrapSub(c.x, p.x)));
  const double area = std::fabs(static_cast<double>(cross));
  if (area >= 9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(area);
}

// Chebyshev distance from p to the nearest and the farthest pixel of the image.
void distancesToImage(const RecognizerState& q, Point p, int64_t& nearest, int64_t& farthest) {
  const int64_t dx = p.x < 0 ? -p.x : (p.x >= q.w ? p.x - (q.w - 1) : 0);
  const int64_t dy = p.y < 0 ? -p.y : (p.y >= q.h ? p.y - (q.h - 1) : 0);
  nearest = std::max(dx, dy);
  farthest = std::max(std::max(std::llabs(p.x), std::llabs(q.w - 1 - p.x)),
                      std::max(std::llabs(p.y), std::llabs(q.h - 1 - p.y)));
}

}  // namespace

void findLeftMostToLine(PolygonScore& psd, int64_t y, int64_t left, int64_t right) {
  for (int64_t x : {left, right}) {
    const int64_t d = wrapAdd(wrapMul(wrapNeg(psd.ref.y), x), wrapMul(psd.ref.x, y));
    if (d < psd.scores[0]) {
      psd.scores[0] = d;
      psd.corners[0] = Point{x, y};
    }
  }
}

void findAlignmentPattern(RecognizerState& q, int index) {
  Grid& grid = q.grids[index];
  const Capstone& c0 = q.capstones[grid.caps[0]];
  const Capstone& c2 = q.capstones[grid.caps[2]];
  const Point start = grid.align;

  // One module's area near the estimate, from the two outer capstones' frames.
  double u = 0;
  double v = 0;
  perspectiveUnmap(c0.c, start, u, v);
  const Point a = perspectiveMap(c0.c, u, v + 1.0);
  perspectiveUnmap(c2.c, start, u, v);
  const Point c = perspectiveMap(c2.c, u + 1.0, v);
  const int64_t sizeEstimate = moduleArea(a, start, c);
  const Wide searchLimit = Wide{sizeEstimate} * 100;

  // Spiral outwards from the estimate with legs 1, 2, 2, 3, 3, ... in the
  // directions right, up, left, down, looking for a region of about one module.
  // Leg group m (legs 4m to 4m + 3, lengths 2m + 1, 2m + 2, 2m + 2, 2m + 3)
  // starts at start + (-m, m) and stays within m + 3 of the start. Pixels
  // outside the image label nothing, so the walk only visits the part of each
  // leg inside the image and skips the groups that cannot reach the image:
  // the same pixels in the same order, in bounded time.
  static constexpr Point kMoves[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  int64_t nearest = 0;
  int64_t farthest = 0;
  distancesToImage(q, start, nearest, farthest);
  const int64_t firstGroup = std::max<int64_t>(0, nearest - 4);
  for (int64_t m = firstGroup; m <= farthest + 4; ++m) {
    Point p{start.x - m, start.y + m};
    for (int leg = 0; leg < 4; ++leg) {
      const int64_t step = 2 * m + 1 + (leg == 0 ? 0 : leg == 3 ? 2 : 1);
      if (Wide{step} * step >= searchLimit) return;
      const Point d = kMoves[leg];
      // The positions p + i d, 0 <= i < step, that lie inside the image.
      int64_t lo = 0;
      int64_t hi = step - 1;
      if (d.x != 0) {
        if (p.y < 0 || p.y >= q.h) hi = -1;
        const int64_t i0 = d.x > 0 ? -p.x : p.x - (q.w - 1);
        const int64_t i1 = d.x > 0 ? q.w - 1 - p.x : p.x;
        lo = std::max(lo, i0);
        hi = std::min(hi, i1);
      } else {
        if (p.x < 0 || p.x >= q.w) hi = -1;
        const int64_t i0 = d.y > 0 ? -p.y : p.y - (q.h - 1);
        const int64_t i1 = d.y > 0 ? q.h - 1 - p.y : p.y;
        lo = std::max(lo, i0);
        hi = std::min(hi, i1);
      }
      for (int64_t i = lo; i <= hi; ++i) {
        const int code = regionCode(q, p.x + i * d.x, p.y + i * d.y);
        if (code < 0) continue;
        const int64_t count = q.regions[code].count;
        if (count >= sizeEstimate / 2 && Wide{count} <= Wide{sizeEstimate} * 2) {
          grid.alignRegion = code;
          return;
        }
      }
      p.x += step * d.x;
      p.y += step * d.y;
    }
  }
}

}  // namespace morvath::qr
