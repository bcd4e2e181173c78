/*
 * Finds four extreme pixels of a ring region by flooding it twice and scoring each horizontal run
 * as it is filled. The first fill picks the pixel farthest from a reference point, and the second
 * takes the direction to that pixel as its axis. Scoring the two ends of a run is enough, because
 * squared distance and the linear scores both peak at an end.
 */
#include "qr/flood_fill.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

void farthestFrom(PolygonScore& psd, int64_t x, int64_t y) {
  const int64_t dx = x - psd.ref.x;
  const int64_t dy = y - psd.ref.y;
  const int64_t d = dx * dx + dy * dy;
  if (d > psd.scores[0]) {
    psd.scores[0] = d;
    psd.corners[0] = Point{x, y};
  }
}

void extremes(PolygonScore& psd, int64_t x, int64_t y) {
  const int64_t up = x * psd.ref.x + y * psd.ref.y;
  const int64_t across = -x * psd.ref.y + y * psd.ref.x;
  // Slots 0 and 2 are opposite ends along the axis, 1 and 3 opposite ends across it, so
  // consecutive slots point a quarter turn apart.
  const int64_t scores[4] = {up, across, -up, -across};
  for (int k = 0; k < 4; ++k) {
    if (scores[k] > psd.scores[k]) {
      psd.scores[k] = scores[k];
      psd.corners[k] = Point{x, y};
    }
  }
}

}  // namespace

void findOneCorner(PolygonScore& psd, int64_t y, int64_t left, int64_t right) {
  farthestFrom(psd, left, y);
  farthestFrom(psd, right, y);
}

void findOtherCorners(PolygonScore& psd, int64_t y, int64_t left, int64_t right) {
  extremes(psd, left, y);
  extremes(psd, right, y);
}

void findRegionCorners(RecognizerState& q, int ring, Point ref, std::array<Point, 4>& corners) {
  const Region& region = q.regions[ring];
  const Point seed = region.seed;
  PolygonScore psd;
  psd.ref = ref;
  // Below any squared distance, so the first run scored sets corners[0].
  psd.scores[0] = -1;
  psd.corners = corners.data();
  // First the ring pixel farthest from the reference, then the extremes along
  // that direction and across it; the two fills relabel the ring back and forth.
  floodFillSeed(q, seed.x, seed.y, ring, kPixelDark,
                [&psd](int64_t y, int64_t left, int64_t right) { findOneCorner(psd, y, left, right); });

  // The axis must be taken from corners[0] before the loop below resets it to the seed.
  psd.ref = Point{corners[0].x - ref.x, corners[0].y - ref.y};
  for (Point& c : corners) c = seed;
  psd.scores[0] = seed.x * psd.ref.x + seed.y * psd.ref.y;
  psd.scores[2] = -psd.scores[0];
  psd.scores[1] = -seed.x * psd.ref.y + seed.y * psd.ref.x;
  psd.scores[3] = -psd.scores[1];
  floodFillSeed(q, seed.x, seed.y, kPixelDark, ring,
                [&psd](int64_t y, int64_t left, int64_t right) { findOtherCorners(psd, y, left, right); });
}

}  // namespace morvath::qr
