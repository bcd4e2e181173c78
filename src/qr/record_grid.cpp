#include "qr/stages.hpp"
#include "qr/wrapping.hpp"

namespace morvath::qr {

namespace {

// Moves the alignment estimate onto the corner of the found pattern's centre
// module that lies farthest towards the symbol's outer edge.
void alignToRegionCorner(recognizer& q, qrGrid& grid, point hd) {
  const qrRegion& region = q.regions[grid.alignRegion];
  const point seed = region.seed;
  grid.align = seed;
  point corner = grid.align;
  polygonScoreData psd;
  psd.ref = hd;
  psd.corners = &corner;
  psd.scores[0] = wrapAdd(wrapMul(wrapNeg(hd.y), grid.align.x), wrapMul(hd.x, grid.align.y));
  const auto code = static_cast<uint8_t>(grid.alignRegion);
  floodFillSeed(q, seed.x, seed.y, code, kPixelDark, nullptr, nullptr, 0);
  floodFillSeed(q, seed.x, seed.y, kPixelDark, code, findLeftMostToLine, &psd, 0);
  grid.align = corner;
}

}  // namespace

void recordQrGrid(recognizer& q, int k0, int k1, int k2) {
  if (q.gridCount >= kMaxGrids) return;
  const point h0 = q.capstones[k0].center;
  point hd{wrapSub(q.capstones[k2].center.x, h0.x), wrapSub(q.capstones[k2].center.y, h0.y)};
  // The same orientation in every grid: the corner capstone on one side of the line.
  const point corner = q.capstones[k1].center;
  if (wrapSide(corner.x, corner.y, h0.x, h0.y, hd.x, hd.y) > 0) {
    std::swap(k0, k2);
    hd = point{wrapNeg(hd.x), wrapNeg(hd.y)};
  }
  const int index = q.gridCount++;
  qrGrid& grid = q.grids[index];
  grid = qrGrid{};
  grid.caps = {k0, k1, k2};
  grid.alignRegion = -1;
  for (int k : grid.caps) {
    rotateCapstone(q.capstones[k], h0, hd);
    q.capstones[k].qrGrid = index;
  }

  bool ok = measureTimingPattern(q, index) == 0;
  if (ok) {
    const qrCapstone& c0 = q.capstones[grid.caps[0]];
    const qrCapstone& c2 = q.capstones[grid.caps[2]];
    ok = lineIntersect(c0.corners[0], c0.corners[1], c2.corners[0], c2.corners[3], grid.align);
  }
  if (!ok) {
    for (int k : grid.caps) q.capstones[k].qrGrid = -1;
    --q.gridCount;
    return;
  }
  if (grid.gridSize > 21) {
    findAlignmentPattern(q, index);
    if (grid.alignRegion >= 0) alignToRegionCorner(q, grid, hd);
  }
  setupQrPerspective(q, index);
}

}  // namespace morvath::qr
