#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Two doubles divided by one instruction where the target has one; each lane
// is exactly the scalar quotient.
using doublePair = double __attribute__((vector_size(16)));

}  // namespace

// perspectiveMap at the nine points, with the products of each row and column
// of points taken once: every sum and quotient is the one perspectiveMap
// forms, so the pixels read are the same.
int fitnessCell(const recognizer& q, int grid, int x, int y) {
  static constexpr double kOffsets[3] = {0.3, 0.5, 0.7};
  const perspective& c = q.grids[grid].c;
  double xu[3], yu[3], du[3];
  for (int i = 0; i < 3; ++i) {
    const double u = x + kOffsets[i];
    xu[i] = c[0] * u;
    yu[i] = c[3] * u;
    du[i] = c[6] * u;
  }
  // A coordinate r is inside 0 .. n - 1 after truncation toward zero exactly
  // when -1 < r < n; not-a-number and infinities fail both tests.
  const double width = static_cast<double>(q.w);
  const double height = static_cast<double>(q.h);
  int score = 0;
  for (double dv : kOffsets) {
    const double v = y + dv;
    const double xv = c[1] * v, yv = c[4] * v, dvv = c[7] * v;
    for (int i = 0; i < 3; ++i) {
      const double den = du[i] + dvv + 1.0;
      const doublePair numerator = {xu[i] + xv + c[2], yu[i] + yv + c[5]};
      const doublePair denominator = {den, den};
      const doublePair r = numerator / denominator + 0.5;
      if (!(r[0] > -1.0 && r[0] < width && r[1] > -1.0 && r[1] < height)) continue;
      score += q.at(static_cast<int64_t>(r[0]), static_cast<int64_t>(r[1])) != 0 ? 1 : -1;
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
