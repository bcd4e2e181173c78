/*
 * Reads grey levels from the picture at fractional positions and turns a fitted grid into a bitmap
 * of dark modules. GreySampler::at blends four calls to pixel, moduleCenters runs it over the
 * grid, and extractFromGrey compares each level with the mean around it. A level of -1 marks a
 * point outside the image and is passed along as it is, so the sums have to leave it out.
 */
#include "qr/grey_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qr/stages.hpp"

namespace morvath::qr {

double GreySampler::pixel(int64_t x, int64_t y) {
  const int64_t w = image_.bounds.max.x - image_.bounds.min.x;
  const int64_t h = image_.bounds.max.y - image_.bounds.min.y;
  x = std::clamp<int64_t>(x, 0, w - 1);
  y = std::clamp<int64_t>(y, 0, h - 1);
  uint8_t level = 0;
  if (image_.kind == ImageKind::Grey) {
    level = image_.pix[static_cast<size_t>(y * image_.stride + x)];
  } else {
    // Built on the first colour pixel and then kept, so a grey image never pays for it.
    if (!luminance_) luminance_.emplace();
    if (image_.kind == ImageKind::Rgba) {
      const uint8_t* p = image_.pix.data() + y * image_.stride + 4 * x;
      level = (*luminance_)(p[0], p[1], p[2]);
    } else {
      // The callback takes coordinates within the image's own bounds, while x and y here count
      // from the top-left pixel.
      const Colour c = image_.at(x + image_.bounds.min.x, y + image_.bounds.min.y);
      level = (*luminance_)(static_cast<uint8_t>(c.r >> 8), static_cast<uint8_t>(c.g >> 8),
                            static_cast<uint8_t>(c.b >> 8));
    }
  }
  return inverted_ ? 255.0 - level : level;
}

double GreySampler::at(double x, double y) {
  const int64_t w = image_.bounds.max.x - image_.bounds.min.x;
  const int64_t h = image_.bounds.max.y - image_.bounds.min.y;
  // Pixel centers sit at half-integer positions.
  const double fx = x - 0.5;
  const double fy = y - 0.5;
  // Points up to half a pixel beyond the border still read, because pixel clamps the missing
  // neighbours to the edge. The negated test also turns NaN into -1.
  if (!(fx > -1 && fy > -1 && fx < static_cast<double>(w) && fy < static_cast<double>(h))) return -1;
  const auto x0 = static_cast<int64_t>(std::floor(fx));
  const auto y0 = static_cast<int64_t>(std::floor(fy));
  const double ax = fx - static_cast<double>(x0);
  const double ay = fy - static_cast<double>(y0);
  const double top = pixel(x0, y0) * (1 - ax) + pixel(x0 + 1, y0) * ax;
  const double bottom = pixel(x0, y0 + 1) * (1 - ax) + pixel(x0 + 1, y0 + 1) * ax;
  return top * (1 - ay) + bottom * ay;
}

void GreySampler::moduleCenters(const std::array<double, 8>& map, int n, std::vector<double>& level) {
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double px = 0, py = 0;
      perspectiveMapExact(map, x + 0.5, y + 0.5, px, py);
      level[static_cast<size_t>(y * n + x)] = at(px, py);
    }
  }
}

void extractFromGrey(const RecognizerState& q, int grid, GreySampler& grey, QrCode& code) {
  const Grid& g = q.grids[grid];
  const int n = g.gridSize;
  const double size = n;
  code.corners = {perspectiveMap(g.c, 0, 0), perspectiveMap(g.c, size, 0), perspectiveMap(g.c, size, size),
                  perspectiveMap(g.c, 0, size)};
  code.size = n;
  code.cellBitmap.fill(0);
  // A size that does not fit the bitmap leaves all cells light, with corners and size already set.
  if (n <= 0 || static_cast<int64_t>(n) * n > kMaxBitmap * 8) return;
  const auto cells = static_cast<size_t>(n) * static_cast<size_t>(n);
  std::vector<double> level(cells);
  grey.moduleCenters(g.c, n, level);
  // Sums over the square of cells within `reach`, by a summed-area table.
  constexpr int kReach = 3;
  // Row 0 and column 0 stay zero, so the recurrence needs no special case at the edges.
  std::vector<double> sum(static_cast<size_t>((n + 1) * (n + 1)), 0.0);
  std::vector<int> count(sum.size(), 0);
  const auto at = [n](int x, int y) { return static_cast<size_t>(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double v = level[static_cast<size_t>(y * n + x)];
      const bool inside = v >= 0;
      sum[at(x + 1, y + 1)] = (inside ? v : 0) + sum[at(x, y + 1)] + sum[at(x + 1, y)] - sum[at(x, y)];
      count[at(x + 1, y + 1)] =
          (inside ? 1 : 0) + count[at(x, y + 1)] + count[at(x + 1, y)] - count[at(x, y)];
    }
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double v = level[static_cast<size_t>(y * n + x)];
      if (v < 0) continue;  // outside the image: light
      const int x0 = std::max(0, x - kReach), x1 = std::min(n, x + kReach + 1);
      const int y0 = std::max(0, y - kReach), y1 = std::min(n, y + kReach + 1);
      // The window is 7 x 7 cells, cut at the grid's edges: cell (0, 0) uses 4 x 4. The cell
      // itself is counted, so k is at least 1.
      const double s = sum[at(x1, y1)] - sum[at(x0, y1)] - sum[at(x1, y0)] + sum[at(x0, y0)];
      const int k = count[at(x1, y1)] - count[at(x0, y1)] - count[at(x1, y0)] + count[at(x0, y0)];
      if (v < s / k) {
        const int i = y * n + x;
        // Bits fill each byte from the lowest: with n = 21, cell (2, 1) has i = 23, which is bit 7
        // of byte 2.
        code.cellBitmap[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(1 << (i & 7));
      }
    }
  }
}

}  // namespace morvath::qr
