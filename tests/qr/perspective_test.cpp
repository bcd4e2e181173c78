// The projective map shared by the capstones, the grids and the cell reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "qr/stages.hpp"

namespace morvath::qr {
namespace {

TEST(Perspective, CornersAndRoundTrip) {
  const std::array<Point, 4> quads[] = {
      {Point{10, 20}, Point{80, 20}, Point{80, 90}, Point{10, 90}},       // square
      {Point{100, 40}, Point{170, 60}, Point{150, 130}, Point{80, 110}},  // rotated
      {Point{5, 5}, Point{300, 30}, Point{260, 250}, Point{20, 190}},     // keystoned
  };
  for (const auto& quad : quads) {
    Perspective c{};
    perspectiveSetup(c, quad, 7, 7);
    EXPECT_EQ(c[2], quad[0].x);
    EXPECT_EQ(c[5], quad[0].y);
    const double frame[4][2] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
    for (int k = 0; k < 4; ++k) {
      const Point p = perspectiveMap(c, frame[k][0], frame[k][1]);
      EXPECT_EQ(p.x, quad[k].x);
      EXPECT_EQ(p.y, quad[k].y);
    }
    // Unmapping a mapped pixel gives back the frame position within rounding.
    for (double u = 0.5; u < 7; u += 1.5) {
      for (double v = 0.5; v < 7; v += 1.5) {
        const Point p = perspectiveMap(c, u, v);
        double uu = 0;
        double vv = 0;
        perspectiveUnmap(c, p, uu, vv);
        EXPECT_NEAR(uu, u, 0.1);
        EXPECT_NEAR(vv, v, 0.1);
      }
    }
  }
}

TEST(Perspective, RoundingAndUnrepresentableResults) {
  Perspective c{1, 0, 0, 0, 1, 0, 0, 0};         // identity
  EXPECT_EQ(perspectiveMap(c, -0.7, 2.5).x, 0);  // truncation toward zero after adding one half
  EXPECT_EQ(perspectiveMap(c, -0.7, 2.5).y, 3);
  EXPECT_EQ(perspectiveMap(c, -1.6, 0).x, -1);
  constexpr int64_t kNowhere = std::numeric_limits<int64_t>::min();
  Perspective flat{1, 0, 0, 0, 1, 0, -1, 0};  // denominator 0 at u = 1
  EXPECT_EQ(perspectiveMap(flat, 1, 0).x, kNowhere);
  EXPECT_EQ(perspectiveMap(c, 1e19, 0).x, kNowhere);
  EXPECT_EQ(perspectiveMap(c, std::nan(""), 0).x, kNowhere);
}

// A cell's score is the nine points read through perspectiveMap one by one,
// whatever the map: within the image, across its edges, sending points to
// infinity or to not-a-number.
TEST(Fitness, CellScoreIsTheNineMappedPoints) {
  std::mt19937 rng(5);
  RecognizerState q(61, 47);
  for (auto& p : q.pixels) p = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 2 + 1);
  auto plainCell = [&q](const Perspective& c, int x, int y) {
    int score = 0;
    for (double dv : {0.3, 0.5, 0.7}) {
      for (double du : {0.3, 0.5, 0.7}) {
        const Point p = perspectiveMap(c, x + du, y + dv);
        if (q.inside(p.x, p.y)) score += q.at(p.x, p.y) != 0 ? 1 : -1;
      }
    }
    return score;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Perspective fixed[] = {
      {2.3, 0.1, -3.7, -0.2, 1.9, -2.2, 0.001, -0.002},  // over the image and past its top-left edges
      {0.9, -0.4, 40.0, 0.4, 0.9, 10.0, 0.0, 0.0},       // rotated, ending past the far edges
      {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, -0.05, 0.0},        // denominator through zero inside the grid
      {1e300, 0.0, 0.0, 0.0, 1e300, 0.0, 0.0, 0.0},      // far beyond every integer
      {1.0, 0.0, nan, 0.0, 1.0, 0.0, 0.0, 0.0},          // not a number
  };
  std::vector<Perspective> maps(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 40; ++i) {
    std::uniform_real_distribution<double> scale(-3, 3), shift(-20, 60), tilt(-0.02, 0.02);
    maps.push_back(
        {scale(rng), scale(rng), shift(rng), scale(rng), scale(rng), shift(rng), tilt(rng), tilt(rng)});
  }
  for (size_t m = 0; m < maps.size(); ++m) {
    q.grids[0].c = maps[m];
    for (int y = -3; y < 30; ++y) {
      for (int x = -3; x < 30; ++x) {
        ASSERT_EQ(fitnessCell(q, 0, x, y), plainCell(maps[m], x, y))
            << "map " << m << " cell " << x << "," << y;
      }
    }
  }
}

TEST(LineIntersect, MeetsOrReportsParallel) {
  Point r;
  ASSERT_TRUE(lineIntersect(Point{0, 0}, Point{10, 0}, Point{4, -5}, Point{4, 5}, r));
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 0);
  EXPECT_FALSE(lineIntersect(Point{0, 0}, Point{10, 0}, Point{0, 3}, Point{10, 3}, r));
}

}  // namespace
}  // namespace morvath::qr
