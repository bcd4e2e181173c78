#include "qr/stages.hpp"

namespace morvath::qr {

void recordCapstone(RecognizerState& q, int ring, int stone) {
  if (q.capstoneCount >= kMaxCapstones) return;
  const int index = q.capstoneCount++;
  Capstone& cap = q.capstones[index];
  cap = Capstone{};
  cap.grid = -1;
  cap.ring = ring;
  cap.stone = stone;
  q.regions[ring].capstone = index;
  q.regions[stone].capstone = index;
  findRegionCorners(q, ring, q.regions[stone].seed, cap.corners);
  perspectiveSetup(cap.c, cap.corners, 7, 7);
  cap.center = perspectiveMap(cap.c, 3.5, 3.5);
}

}  // namespace morvath::qr
