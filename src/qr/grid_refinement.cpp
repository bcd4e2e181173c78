/*
 * Refits a grid's perspective map to more points than the four that fix it. refineGrid pairs
 * module coordinates with picture positions, taking the three finder centers as they are and
 * looking for each alignment center where the current map puts it. moduleCentroid measures those
 * centers to a fraction of a pixel, and fitPerspective solves for the map. The grid therefore
 * needs a roughly correct map beforehand, and it keeps that map whenever refinement fails.
 */
#include <array>
#include <cmath>
#include <vector>

#include "qr/flood_fill.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

struct Match {
  double u, v;  // module coordinates
  double x, y;  // picture position
};

// The centroid of the dark region under (x, y) when it is about one module
// large, else none.
bool moduleCentroid(RecognizerState& q, Point p, double moduleArea, double& cx, double& cy) {
  const int code = regionCode(q, p.x, p.y);
  if (code < 0) return false;
  const Region& region = q.regions[static_cast<size_t>(code)];
  const auto count = static_cast<double>(region.count);
  // Rejects specks and regions that have merged with their surroundings: at 9 pixels a module, 3
  // to 27 pixels pass.
  if (count < moduleArea * 0.25 || count > moduleArea * 3) return false;
  double sumX = 0, sumY = 0, n = 0;
  const Point seed = region.seed;
  // Two fills relabel the region back and forth, counting on the way.
  floodFillSeed(q, seed.x, seed.y, code, kPixelDark, [&](int64_t y, int64_t left, int64_t right) {
    const auto len = static_cast<double>(right - left + 1);
    // Adds the span's center weighted by its length; the 0.5 moves from pixel index to pixel
    // center. A span from 4 to 6 has its center at 5.5 and adds 16.5.
    sumX += len * (static_cast<double>(left + right) / 2 + 0.5);
    sumY += len * (static_cast<double>(y) + 0.5);
    n += len;
  });
  // Puts the region's code back; otherwise its pixels would no longer carry the label that leads
  // to their entry in q.regions.
  floodFill(q, seed.x, seed.y, kPixelDark, code);
  if (n == 0) return false;
  cx = sumX / n;
  cy = sumY / n;
  return true;
}

// Least-squares projective map through the matches (at least four), by the
// normal equations of the eight unknowns.
bool fitPerspective(const std::vector<Match>& matches, Perspective& c) {
  std::array<std::array<double, 9>, 8> a{};
  for (const Match& m : matches) {
    // Multiplying x = (c0 u + c1 v + c2) / (c6 u + c7 v + 1) by its denominator makes it linear in
    // the unknowns; rowY does the same for y.
    const std::array<double, 8> rowX = {m.u, m.v, 1, 0, 0, 0, -m.u * m.x, -m.v * m.x};
    const std::array<double, 8> rowY = {0, 0, 0, m.u, m.v, 1, -m.u * m.y, -m.v * m.y};
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) a[i][j] += rowX[i] * rowX[j] + rowY[i] * rowY[j];
      a[i][8] += rowX[i] * m.x + rowY[i] * m.y;
    }
  }
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // No usable pivot means that the matches do not determine the map, for example when they all
    // lie on one line.
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[col], a[pivot]);
    // Clears the column above and below the pivot, so each unknown is a single division at the
    // end, with no back substitution.
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (int i = 0; i < 8; ++i) c[static_cast<size_t>(i)] = a[i][8] / a[i][i];
  return true;
}

}  // namespace

bool refineGrid(RecognizerState& q, int index) {
  Grid& grid = q.grids[index];
  const int n = grid.gridSize;
  const int version = (n - 17) / 4;
  if (version < 2 || version > kMaxVersion) return false;
  // The finder centers, then every alignment pattern's center module.
  std::vector<Match> matches;
  const double far = n - 3.5;
  const std::array<std::array<double, 2>, 3> finderAt = {{{3.5, far}, {3.5, 3.5}, {far, 3.5}}};
  for (int k = 0; k < 3; ++k) {
    // The order of caps matters: bottom-left, top-left, top-right, as in finderAt.
    const Point center = q.capstones[grid.caps[static_cast<size_t>(k)]].center;
    matches.push_back({finderAt[static_cast<size_t>(k)][0], finderAt[static_cast<size_t>(k)][1],
                       static_cast<double>(center.x), static_cast<double>(center.y)});
  }
  const auto& apat = kVersionDb[static_cast<size_t>(version)].apat;
  int count = 0;
  while (count < 7 && apat[static_cast<size_t>(count)] != 0) ++count;
  const Point o = perspectiveMap(grid.c, 0, 0);
  const Point ox = perspectiveMap(grid.c, 1, 0);
  const Point oy = perspectiveMap(grid.c, 0, 1);
  // Area of the grid's first module in the picture, from the cross product of its two sides; it
  // sets the scale for moduleCentroid.
  const double moduleArea =
      std::fabs(static_cast<double>((ox.x - o.x) * (oy.y - o.y) - (ox.y - o.y) * (oy.x - o.x)));
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      // These three combinations fall on the finders, where there is no alignment pattern.
      const bool onFinder = (i == 0 && j == 0) || (i == 0 && j == count - 1) || (i == count - 1 && j == 0);
      if (onFinder) continue;
      const double u = apat[static_cast<size_t>(j)] + 0.5;
      const double v = apat[static_cast<size_t>(i)] + 0.5;
      double cx = 0, cy = 0;
      if (moduleCentroid(q, perspectiveMap(grid.c, u, v), moduleArea, cx, cy))
        matches.push_back({u, v, cx, cy});
    }
  }
  // Needs at least two alignment centers besides the finders. Two coordinates in apat leave one
  // candidate, so such a grid keeps its map; three leave six.
  if (matches.size() < 5) return false;
  Perspective fitted{};
  if (!fitPerspective(matches, fitted)) return false;
  grid.c = fitted;
  return true;
}

}  // namespace morvath::qr
