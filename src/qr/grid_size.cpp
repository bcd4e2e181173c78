/*
 * Estimates a grid's size from grey levels and places its fourth reference point from the
 * capstones alone. largestReadableSize limits the candidates by the distance between capstones,
 * fitOf scores one size by how well the timing rows alternate, and sizesFittingTiming ranks the
 * sizes that score well. The two align functions are separate ways to set g.align, which they
 * overwrite. The capstones must already be in caps order with their corners rotated, since
 * corners[0] has to mean the same corner in each.
 */
#include "qr/grid_size.hpp"

#include <algorithm>
#include <cmath>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// The share of timing modules (row and column 6 between the finders) that
// are darker or lighter than both neighbours as the pattern requires, under
// the map of a size x size grid through the capstones' outer corners.
double fitOf(const RecognizerState& q, const Grid& g, int size, GreySampler& grey) {
  const Point c1 = q.capstones[g.caps[1]].corners[0];
  const Point c2 = q.capstones[g.caps[2]].corners[0];
  const Point c0 = q.capstones[g.caps[0]].corners[0];
  const Point far{c2.x + c0.x - c1.x, c2.y + c0.y - c1.y};
  Perspective c{};
  // corners[0] is the same corner of each finder, so these points lie size - 7 modules apart, not
  // size.
  perspectiveSetup(c, {c1, c2, far, c0}, size - 7, size - 7);
  int good = 0;
  int total = 0;
  for (int axis = 0; axis < 2; ++axis) {
    double before = -1, here = -1;
    for (int k = 7; k <= size - 8; ++k) {
      double x = 0, y = 0;
      perspectiveMapExact(c, axis == 0 ? k + 0.5 : 6.5, axis == 0 ? 6.5 : k + 0.5, x, y);
      const double next = grey.at(x, y);
      // One sample outside the picture rules the size out entirely.
      if (next < 0) return 0;
      // Module k - 1 between its neighbours; the modules next to the
      // separators (7 and size - 8) are light and only serve as neighbours.
      if (k >= 9) {
        // Even modules are dark. At size 21, k runs from 7 to 13 and modules 8 to 12 are judged,
        // five on each axis.
        const bool wantDark = (k - 1) % 2 == 0;
        const double around = (before + next) / 2;
        // Strict comparisons make a flat area count as a misfit.
        good += (wantDark ? here < around : here > around) ? 1 : 0;
        ++total;
      }
      before = here;
      here = next;
    }
  }
  return total == 0 ? 0 : static_cast<double>(good) / total;
}

}  // namespace

int largestReadableSize(const RecognizerState& q, int grid) {
  const Grid& g = q.grids[grid];
  const Point corner = q.capstones[g.caps[1]].center;
  double span = 0;
  for (const int k : {0, 2}) {
    const Point p = q.capstones[g.caps[k]].center;
    span = std::max(span, std::hypot(static_cast<double>(p.x) - static_cast<double>(corner.x),
                                     static_cast<double>(p.y) - static_cast<double>(corner.y)));
  }
  // Centers lie size - 7 modules apart.
  const double versions = std::floor((span + 7 - 17) / 4);
  // A span of 50 pixels gives (50 + 7 - 17) / 4 = 10, hence size 57, whose centers are 50 modules
  // apart. The negated test also sends NaN to 21.
  if (!(versions >= 1)) return 21;
  return 17 + 4 * static_cast<int>(std::min<double>(versions, kMaxVersion));
}

double timingFit(const RecognizerState& q, int grid, int size, GreySampler& grey) {
  return fitOf(q, q.grids[grid], size, grey);
}

int sizesFittingTiming(const RecognizerState& q, int grid, GreySampler& grey, std::array<int, 3>& sizes) {
  const Grid& g = q.grids[grid];
  struct Candidate {
    double fit;
    int size;
  };
  std::array<Candidate, kMaxVersion> found{};
  int count = 0;
  const int largest = largestReadableSize(q, grid);
  for (int version = 1; 17 + 4 * version <= largest; ++version) {
    const int size = 17 + 4 * version;
    const double fit = fitOf(q, g, size, grey);
    // At size 21 this asks for 8 of the 10 judged modules. The size limit keeps version within
    // kMaxVersion, so found cannot overflow.
    if (fit >= 0.8) found[static_cast<size_t>(count++)] = Candidate{fit, size};
  }
  // Being stable, the sort leaves the smaller size first when fits are equal.
  std::stable_sort(found.begin(), found.begin() + count,
                   [](const Candidate& a, const Candidate& b) { return a.fit > b.fit; });
  const int kept = std::min(count, static_cast<int>(sizes.size()));
  // Entries past the returned count are left as the caller had them.
  for (int i = 0; i < kept; ++i) sizes[static_cast<size_t>(i)] = found[static_cast<size_t>(i)].size;
  return kept;
}

bool alignFromCapstones(RecognizerState& q, int grid) {
  Grid& g = q.grids[grid];
  const Capstone& c0 = q.capstones[g.caps[0]];
  const Capstone& c2 = q.capstones[g.caps[2]];
  // Meets the line through the top side of the bottom-left capstone with the one through the left
  // side of the top-right capstone.
  return lineIntersect(c0.corners[0], c0.corners[1], c2.corners[0], c2.corners[3], g.align);
}

void alignByParallelogram(RecognizerState& q, int grid) {
  Grid& g = q.grids[grid];
  const Point top = q.capstones[g.caps[1]].corners[0];
  const Point right = q.capstones[g.caps[2]].corners[0];
  const Point bottom = q.capstones[g.caps[0]].corners[0];
  // With top (10, 10), right (70, 12) and bottom (8, 70) the result is (68, 72).
  g.align = Point{right.x + bottom.x - top.x, right.y + bottom.y - top.y};
}

}  // namespace morvath::qr
