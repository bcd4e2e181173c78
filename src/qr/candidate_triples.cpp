#include <algorithm>
#include <cmath>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// A corner takes its best few pairs only: rows of look-alikes in text would
// otherwise give it hundreds.
constexpr size_t kPairsPerCorner = 4;

// Finder centers lie 14 (version 1) to 170 modules (version 40) apart,
// measured in the corner's own modules, which a pixel's error in its
// corners makes a little unsure.
constexpr double kNearest = 10;
constexpr double kFarthest = 200;

// Whether the point completing the parallelogram of the three centers lies
// inside the picture. When it does not, the symbol runs off the picture's
// edge and cannot be read whole: such triples come from copies the edges cut.
bool fourthInside(const RecognizerState& q, Point a, Point corner, Point b) {
  const double x = static_cast<double>(a.x) + static_cast<double>(b.x) - static_cast<double>(corner.x);
  const double y = static_cast<double>(a.y) + static_cast<double>(b.y) - static_cast<double>(corner.y);
  return x >= 0 && y >= 0 && x < static_cast<double>(q.w) && y < static_cast<double>(q.h);
}

}  // namespace

std::vector<Triple> candidateTriples(const RecognizerState& q) {
  std::vector<Triple> all;
  NeighbourList first;
  NeighbourList second;
  std::vector<Triple> pairs;
  for (int i = 0; i < q.capstoneCount; ++i) {
    const Capstone& corner = q.capstones[i];
    first.count = 0;
    second.count = 0;
    for (int j = 0; j < q.capstoneCount; ++j) {
      if (j == i) continue;
      double u = 0;
      double v = 0;
      perspectiveUnmap(corner.c, q.capstones[j].center, u, v);
      u = std::fabs(u - 3.5);
      v = std::fabs(v - 3.5);
      if (u < 0.2 * v && v >= kNearest && v <= kFarthest) first.items[first.count++] = Neighbour{j, v};
      if (v < 0.2 * u && u >= kNearest && u <= kFarthest) second.items[second.count++] = Neighbour{j, u};
    }
    pairs.clear();
    for (int f = 0; f < first.count; ++f) {
      for (int s = 0; s < second.count; ++s) {
        const Neighbour& a = first.items[f];
        const Neighbour& b = second.items[s];
        const double score = std::fabs(1.0 - a.distance / b.distance);
        if (score > 2.5) continue;
        if (!fourthInside(q, q.capstones[a.index].center, corner.center, q.capstones[b.index].center))
          continue;
        pairs.push_back(Triple{a.index, i, b.index, score, a.distance + b.distance});
      }
    }
    const size_t kept = std::min(pairs.size(), kPairsPerCorner);
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end());
    all.insert(all.end(), pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  std::stable_sort(all.begin(), all.end());
  return all;
}

}  // namespace morvath::qr
