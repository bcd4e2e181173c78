#include "qr/stages.hpp"

namespace morvath::qr {

int fitnessCell(const recognizer& q, int grid, int x, int y) {
  static constexpr double kOffsets[3] = {0.3, 0.5, 0.7};
  const perspective& c = q.grids[grid].c;
  int score = 0;
  for (double dv : kOffsets) {
    for (double du : kOffsets) {
      const point p = perspectiveMap(c, x + du, y + dv);
      if (!q.inside(p.x, p.y)) continue;
      score += q.at(p.x, p.y) != 0 ? 1 : -1;
    }
  }
  return score;
}

int fitnessRing(const recognizer& q, int grid, int cx, int cy, int radius) {
  int score = 0;
  for (int i = 0; i < radius * 2; ++i) {
    score += fitnessCell(q, grid, cx - radius + i, cy - radius);
    score += fitnessCell(q, grid, cx - radius, cy + radius - i);
    score += fitnessCell(q, grid, cx + radius, cy - radius + i);
    score += fitnessCell(q, grid, cx + radius - i, cy + radius);
  }
  return score;
}

int fitnessApat(const recognizer& q, int grid, int cx, int cy) {
  return fitnessCell(q, grid, cx, cy) - fitnessRing(q, grid, cx, cy, 1) + fitnessRing(q, grid, cx, cy, 2);
}

int fitnessCapstone(const recognizer& q, int grid, int x, int y) {
  x += 3;
  y += 3;
  return fitnessCell(q, grid, x, y) + fitnessRing(q, grid, x, y, 1) - fitnessRing(q, grid, x, y, 2) +
         fitnessRing(q, grid, x, y, 3);
}

int fitnessAll(const recognizer& q, int grid) {
  const int size = q.grids[grid].gridSize;
  int score = 0;
  // Timing patterns: alternating cells between the finder patterns.
  for (int i = 0; i < size - 14; ++i) {
    const int expect = (i & 1) != 0 ? 1 : -1;
    score += expect * (fitnessCell(q, grid, i + 7, 6) + fitnessCell(q, grid, 6, i + 7));
  }
  score += fitnessCapstone(q, grid, 0, 0);
  score += fitnessCapstone(q, grid, size - 7, 0);
  score += fitnessCapstone(q, grid, 0, size - 7);
  // Grids estimated beyond the largest version have no alignment table to score.
  const int version = (size - 17) / 4;
  if (version < 0 || version > kMaxVersion) return score;
  const auto& apat = kVersionDb[version].apat;
  int n = 0;
  while (n < static_cast<int>(apat.size()) && apat[n] != 0) ++n;
  for (int i = 1; i + 1 < n; ++i) {
    score += fitnessApat(q, grid, 6, apat[i]);
    score += fitnessApat(q, grid, apat[i], 6);
  }
  for (int i = 1; i < n; ++i) {
    for (int j = 1; j < n; ++j) score += fitnessApat(q, grid, apat[i], apat[j]);
  }
  return score;
}

void jigglePerspective(recognizer& q, int grid) {
  perspective& c = q.grids[grid].c;
  int best = fitnessAll(q, grid);
  std::array<double, 8> step;
  for (int k = 0; k < 8; ++k) step[k] = c[k] * 0.02;
  for (int pass = 0; pass < 5; ++pass) {
    for (int t = 0; t < 16; ++t) {
      const int k = t / 2;
      const double old = c[k];
      c[k] = (t & 1) != 0 ? old + step[k] : old - step[k];
      const int score = fitnessAll(q, grid);
      if (score > best) {
        best = score;
      } else {
        c[k] = old;
      }
    }
    for (double& s : step) s *= 0.5;
  }
}

void setupQrPerspective(recognizer& q, int grid) {
  qrGrid& g = q.grids[grid];
  const std::array<point, 4> rect = {q.capstones[g.caps[1]].corners[0], q.capstones[g.caps[2]].corners[0],
                                     g.align, q.capstones[g.caps[0]].corners[0]};
  perspectiveSetup(g.c, rect, g.gridSize - 7, g.gridSize - 7);
  jigglePerspective(q, grid);
}

}  // namespace morvath::qr
