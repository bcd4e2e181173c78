#include <algorithm>
#include <cmath>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// A corner takes its best few pairs only: rows of look-alikes in text would
// otherwise give it hundreds.
constexpr size_t kPairsPerCorner = 4;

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
    if (corner.grid >= 0) continue;
    listNeighbours(q, i, first, second);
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
