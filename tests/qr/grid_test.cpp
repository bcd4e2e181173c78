// Finder patterns, grouping and grid fitting on drawn symbols: the sampled
// cells must be exactly the encoder's modules.
#include <gtest/gtest.h>

#include <memory>

#include "qr/stages.hpp"
#include "test_images.hpp"

namespace morvath::qr {
namespace {

using testing::Canvas;

std::unique_ptr<recognizer> recogniseCanvas(const Canvas& c) {
  auto q = std::make_unique<recognizer>(c.w, c.h);
  for (size_t i = 0; i < c.grey.size(); ++i) q->pixels[i] = c.grey[i] != 0 ? 255 : 0;
  q->regionCount = 2;
  recognize(*q);
  return q;
}

// Cells of grid g that differ from the symbol's modules.
int wrongCells(const recognizer& q, int g, const QRcode& s) {
  qrCode code;
  extract(q, g, code);
  if (code.size != s.width) return -1;
  int wrong = 0;
  for (int y = 0; y < s.width; ++y) {
    for (int x = 0; x < s.width; ++x) wrong += gridBit(code, x, y) != (testing::dark(s, x, y) ? 1 : 0);
  }
  return wrong;
}

// Every dark region that a candidate finder pattern touches takes one of the
// 252 region codes. In big symbols the data modules use them up before the
// rows of the bottom-left finder pattern are scanned (from about version 27
// at 3 pixels per module), so those may go unfound; a grid that is found must
// still be exact.
constexpr int kAlwaysFound = 24;

TEST(Grid, EveryVersionSamplesToTheEncodedModules) {
  for (int version = 1; version <= kMaxVersion; ++version) {
    auto sym = testing::encode("grid test", version, QR_ECLEVEL_M);
    ASSERT_TRUE(sym);
    const int module = version < 10 ? 4 : 3;
    Canvas c((sym->width + 10) * module, (sym->width + 12) * module);
    testing::drawSymbol(c, *sym, 5 * module, 6 * module, module);
    auto q = recogniseCanvas(c);
    // Data modules may happen to form extra finder-like patterns and grids.
    int exact = 0;
    int sameSize = 0;
    for (int g = 0; g < q->gridCount; ++g) {
      if (q->grids[g].gridSize != sym->width) continue;
      ++sameSize;
      exact += wrongCells(*q, g, *sym) == 0;
    }
    EXPECT_EQ(exact, sameSize) << "version " << version;
    if (version <= kAlwaysFound) {
      EXPECT_EQ(exact, 1) << "version " << version;
    }
  }
}

TEST(Grid, OrientationDoesNotChangeTheGrid) {
  for (int version : {1, 2, 7, 22}) {
    auto sym = testing::encode("turned", version, QR_ECLEVEL_Q);
    ASSERT_TRUE(sym);
    for (int turns = 0; turns < 4; ++turns) {
      Canvas c((sym->width + 8) * 3, (sym->width + 8) * 3);
      testing::drawSymbol(c, *sym, 12, 12, 3, 0, turns);
      auto q = recogniseCanvas(c);
      ASSERT_EQ(q->gridCount, 1) << version << "/" << turns;
      EXPECT_EQ(wrongCells(*q, 0, *sym), 0) << version << "/" << turns;
      // caps[1] is always the finder at the symbol's top-left.
      const qrGrid& g = q->grids[0];
      const point corner = q->capstones[g.caps[1]].corners[0];
      const point origin = perspectiveMap(g.c, 0, 0);
      EXPECT_LE(std::llabs(corner.x - origin.x) + std::llabs(corner.y - origin.y), 2)
          << version << "/" << turns;
    }
  }
}

TEST(Grid, NoMoreThanEightGrids) {
  auto sym = testing::encode("nine", 1, QR_ECLEVEL_L);
  ASSERT_TRUE(sym);
  const int pitch = (sym->width + 8) * 3;
  Canvas c(3 * pitch, 3 * pitch);
  for (int k = 0; k < 9; ++k) testing::drawSymbol(c, *sym, (k % 3) * pitch + 12, (k / 3) * pitch + 12, 3);
  auto q = recogniseCanvas(c);
  EXPECT_EQ(q->capstoneCount, 27);
  EXPECT_EQ(q->gridCount, kMaxGrids);
}

// One finder pattern, 3 pixels per module, its right edge at column `right`.
Canvas finderPattern(int64_t w, int64_t right) {
  Canvas c(w, 40);
  const int64_t x = right - 20;
  c.fillRect(x, 5, 21, 21, 0);
  c.fillRect(x + 3, 8, 15, 15, 255);
  c.fillRect(x + 6, 11, 9, 9, 0);
  return c;
}

TEST(FinderScan, PatternEndingAtTheRightEdgeIsNotTested) {
  EXPECT_EQ(recogniseCanvas(finderPattern(60, 59))->capstoneCount, 0);
  auto q = recogniseCanvas(finderPattern(60, 58));
  ASSERT_EQ(q->capstoneCount, 1);
  // The capstone's frame puts its centre in the middle of the stone.
  EXPECT_NEAR(q->capstones[0].center.x, 38 + 10.5, 1);
  EXPECT_NEAR(q->capstones[0].center.y, 5 + 10.5, 1);
}

}  // namespace
}  // namespace morvath::qr
