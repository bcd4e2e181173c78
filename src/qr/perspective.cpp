/*
 * Maps between a flat w x h frame and a quadrilateral in the image through eight coefficients,
 * with the ninth fixed at 1. Setup derives them from four corners, mapping goes from frame to
 * image, and unmapping solves the same equations backwards. Only perspectiveMap rounds to whole
 * pixels.
 */
#include <cmath>
#include <limits>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Rounds half up by truncation; anything unrepresentable lands far outside every image.
int64_t roundCoordinate(double v) {
  const double r = v + 0.5;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Tested before the cast, since converting NaN or a value beyond int64_t is undefined. 2^63 is
  // already too large, while -2^63 still fits.
  if (!std::isfinite(r) || r >= kLimit || r < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

}  // namespace

void perspectiveMapExact(const Perspective& c, double u, double v, double& x, double& y) {
  const double den = c[6] * u + c[7] * v + 1;
  x = (c[0] * u + c[1] * v + c[2]) / den;
  y = (c[3] * u + c[4] * v + c[5]) / den;
}

void perspectiveSetup(Perspective& c, const std::array<Point, 4>& rect, double w, double h) {
  std::array<double, 8> corners{};
  for (size_t k = 0; k < 4; ++k) {
    corners[2 * k] = static_cast<double>(rect[k].x);
    corners[2 * k + 1] = static_cast<double>(rect[k].y);
  }
  perspectiveSetupExact(c, corners, w, h);
}

void perspectiveSetupExact(Perspective& c, const std::array<double, 8>& corners, double w, double h) {
  // Unit square onto the quadrilateral of the corners, then scaled to the w x h frame.
  const double x0 = corners[0], y0 = corners[1];
  const double x1 = corners[2], y1 = corners[3];
  const double x2 = corners[4], y2 = corners[5];
  const double x3 = corners[6], y3 = corners[7];
  const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
  const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
  // Zero when corners 1, 2 and 3 lie on one line, which makes the coefficients non-finite. For a
  // parallelogram dx3 and dy3 are 0, so g and k vanish and the map is affine.
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (dx3 * dy2 - dx2 * dy3) / den;
  const double k = (dx1 * dy3 - dx3 * dy1) / den;
  // Corners 0 to 3 belong to (0, 0), (w, 0), (w, h) and (0, h): at u = w, v = 0 the x quotient is
  // (x1 + g * x1) / (1 + g) = x1.
  c[0] = (x1 - x0 + g * x1) / w;
  c[1] = (x3 - x0 + k * x3) / h;
  c[2] = x0;
  c[3] = (y1 - y0 + g * y1) / w;
  c[4] = (y3 - y0 + k * y3) / h;
  c[5] = y0;
  c[6] = g / w;
  c[7] = k / h;
}

Point perspectiveMap(const Perspective& c, double u, double v) {
  const double den = c[6] * u + c[7] * v + 1.0;
  const double x = (c[0] * u + c[1] * v + c[2]) / den;
  const double y = (c[3] * u + c[4] * v + c[5]) / den;
  return Point{roundCoordinate(x), roundCoordinate(y)};
}

void perspectiveUnmap(const Perspective& c, Point p, double& u, double& v) {
  perspectiveUnmapExact(c, static_cast<double>(p.x), static_cast<double>(p.y), u, v);
}

void perspectiveUnmapExact(const Perspective& c, double x, double y, double& u, double& v) {
  // Cramer's rule on the map equations multiplied out by their denominator; the x * y terms
  // cancel.
  const double den =
      c[0] * c[4] - c[1] * c[3] + (c[3] * c[7] - c[4] * c[6]) * x + (c[1] * c[6] - c[0] * c[7]) * y;
  u = -(c[1] * (y - c[5]) - c[2] * c[7] * y + (c[5] * c[7] - c[4]) * x + c[2] * c[4]) / den;
  v = (c[0] * (y - c[5]) - c[2] * c[6] * y + (c[5] * c[6] - c[3]) * x + c[2] * c[3]) / den;
}

}  // namespace morvath::qr
