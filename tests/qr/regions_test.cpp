// Flood fill, region labelling and the capstone test on hand-made binarised pictures.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "qr/flood_fill.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {
namespace {

// A binarised picture from text rows: '#' dark, anything else light.
std::unique_ptr<RecognizerState> picture(const std::vector<std::string>& rows) {
  auto q = std::make_unique<RecognizerState>(static_cast<int64_t>(rows[0].size()),
                                             static_cast<int64_t>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) q->at(x, y) = rows[y][x] == '#' ? kPixelDark : kPixelLight;
  }
  q->regionCount = 2;
  return q;
}

struct Span {
  int64_t y, left, right;
  bool operator==(const Span&) const = default;
};

TEST(FloodFill, VisitsSeedSpanThenRowAboveThenRowBelow) {
  auto q = picture({
      "#.#.#",
      "#####",
      "#...#",
      "##.##",
  });
  std::vector<Span> spans;
  floodFillSeed(*q, 2, 1, kPixelDark, 7, [&spans](int64_t y, int64_t left, int64_t right) {
    spans.push_back({y, left, right});
  });
  // Each branch is finished before the next starts: the top prongs left to
  // right, then the left leg with its foot, then the right leg with its foot.
  const std::vector<Span> expected = {{1, 0, 4}, {0, 0, 0}, {0, 2, 2}, {0, 4, 4},
                                      {2, 0, 0}, {3, 0, 1}, {2, 4, 4}, {3, 3, 4}};
  EXPECT_EQ(spans, expected);
  for (int64_t y = 0; y < 4; ++y) {
    for (int64_t x = 0; x < 5; ++x) EXPECT_NE(q->at(x, y), kPixelDark);
  }
}

TEST(FloodFill, StopsAtTheDepthLimit) {
  // A one-pixel wide column: every row is one level deeper.
  std::vector<std::string> rows(5000, ".#.");
  auto q = picture(rows);
  EXPECT_EQ(regionCode(*q, 1, 0), 2);
  EXPECT_EQ(q->regions[2].count, kMaxFillDepth);
  EXPECT_EQ(q->label(1, kMaxFillDepth - 1), 2);
  EXPECT_EQ(q->at(1, kMaxFillDepth), kPixelDark);
}

TEST(RegionCode, LabelsOnceAndReusesTheCode) {
  auto q = picture({
      "##..#",
      "#...#",
      "....#",
  });
  EXPECT_EQ(regionCode(*q, 1, 0), 2);
  EXPECT_EQ(regionCode(*q, 0, 1), 2);
  EXPECT_EQ(regionCode(*q, 4, 2), 3);
  EXPECT_EQ(q->regionCount, 4);
  EXPECT_EQ(q->regions[2].count, 3);
  EXPECT_EQ(q->regions[3].count, 3);
  EXPECT_EQ(q->regions[3].seed.x, 4);
  EXPECT_EQ(q->regions[3].seed.y, 2);
  EXPECT_EQ(regionCode(*q, 2, 0), -1);   // light
  EXPECT_EQ(regionCode(*q, -1, 0), -1);  // outside
  EXPECT_EQ(regionCode(*q, 5, 0), -1);
}

TEST(RegionCode, CodesGoBeyondAByte) {
  // Two rows of dots joined in pairs by a third row, so that a fill
  // crosses rows: 1000 regions, every code its own.
  std::string top, middle, bottom;
  for (int i = 0; i < 1000; ++i) {
    top += "#..";
    middle += "#..";
    bottom += "##.";
  }
  auto q = picture({top, middle, bottom});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(regionCode(*q, 3 * i, 0), i + 2);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(regionCode(*q, 3 * i + 1, 2), i + 2);
    ASSERT_EQ(q->regions[static_cast<size_t>(i + 2)].count, 4);
  }
  EXPECT_EQ(q->regionCount, 1002);
}

// A square ring of exactly 100 pixels, x and y from 2 to 27, around a stone
// of `stone` pixels nine wide (x from 10 to 18), in rows taken in turn below
// and above `row`, which it fills.
std::unique_ptr<RecognizerState> ringAndStone(int stone, int row = 15) {
  std::vector<std::string> rows(30, std::string(30, '.'));
  for (int i = 2; i <= 27; ++i) rows[2][i] = rows[27][i] = rows[i][2] = rows[i][27] = '#';
  for (int i = 0; i < stone; ++i) {
    const int k = i / 9;
    rows[row + (k % 2 == 0 ? k / 2 : -(k + 1) / 2)][10 + i % 9] = '#';
  }
  return picture(rows);
}

// Runs of the row through the stone: ring 1, gap 7, stone 9, gap 8, ring 1,
// ending at x = 28.
constexpr std::array<int64_t, 5> kStoneRow{1, 7, 9, 8, 1};

TEST(TestCapstone, StoneToRingRatioBounds) {
  struct Case {
    int stone;
    bool accepted;
  };
  for (const Case c : {Case{9, false}, Case{10, true}, Case{70, true}, Case{71, false}}) {
    auto q = ringAndStone(c.stone);
    testCapstone(*q, 28, 15, kStoneRow);
    ASSERT_EQ(q->regions[2].count, 100);
    EXPECT_EQ(q->regions[3].count, c.stone);
    EXPECT_EQ(q->capstoneCount, c.accepted ? 1 : 0) << "stone " << c.stone;
  }
}

TEST(TestCapstone, RejectsOpenRingsUsedRegionsAndStonesOffCenter) {
  // Left and right parts not connected.
  auto open = picture({
      "#.###.#",
      "#.###.#",
  });
  testCapstone(*open, 7, 0, {1, 1, 3, 1, 1});
  EXPECT_EQ(open->capstoneCount, 0);

  auto q = ringAndStone(30);
  testCapstone(*q, 28, 15, kStoneRow);
  testCapstone(*q, 28, 15, kStoneRow);
  EXPECT_EQ(q->capstoneCount, 1);

  // The same runs with the stone near the ring's top edge: a look-alike that
  // data modules make. Its stone is not tried again.
  auto off = ringAndStone(30, 6);
  testCapstone(*off, 28, 6, kStoneRow);
  EXPECT_EQ(off->capstoneCount, 0);
  EXPECT_EQ(off->regions[3].capstone, kNoCapstone);
}

}  // namespace
}  // namespace morvath::qr
