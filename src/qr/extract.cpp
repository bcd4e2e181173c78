#include "qr/stages.hpp"

namespace morvath::qr {

int readCell(const RecognizerState& q, int grid, int x, int y) {
  const Point p = perspectiveMap(q.grids[grid].c, x + 0.5, y + 0.5);
  if (!q.inside(p.x, p.y)) return 0;
  return q.at(p.x, p.y) != 0 ? 1 : -1;
}

void extract(const RecognizerState& q, int grid, QrCode& code) {
  const Grid& g = q.grids[grid];
  const double size = g.gridSize;
  code.corners = {perspectiveMap(g.c, 0, 0), perspectiveMap(g.c, size, 0), perspectiveMap(g.c, size, size),
                  perspectiveMap(g.c, 0, size)};
  code.size = g.gridSize;
  code.cellBitmap.fill(0);
  // Sizes beyond the bitmap only come from grids that cannot decode; their
  // cells are left unread rather than written past the end.
  if (static_cast<int64_t>(g.gridSize) * g.gridSize > kMaxBitmap * 8) return;
  for (int y = 0; y < g.gridSize; ++y) {
    for (int x = 0; x < g.gridSize; ++x) {
      if (readCell(q, grid, x, y) > 0) {
        const int i = y * g.gridSize + x;
        code.cellBitmap[i >> 3] |= static_cast<uint8_t>(1 << (i & 7));
      }
    }
  }
}

}  // namespace morvath::qr
