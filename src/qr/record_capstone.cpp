#include "qr/stages.hpp"

namespace morvath::qr {

void recordCapstone(recognizer& q, int ring, int stone) {
  if (q.capstoneCount >= kMaxCapstones) return;
  const int index = q.capstoneCount++;
  qrCapstone& cap = q.capstones[index];
  cap = qrCapstone{};
  cap.qrGrid = -1;
  cap.ring = ring;
  cap.stone = stone;
  q.regions[ring].capstone = index;
  q.regions[stone].capstone = index;
  findRegionCorners(q, ring, q.regions[stone].seed, cap.corners);
  perspectiveSetup(cap.c, cap.corners, 7, 7);
  cap.center = perspectiveMap(cap.c, 3.5, 3.5);
}

}  // namespace morvath::qr
