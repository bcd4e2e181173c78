// Run ends found many bytes at a time agree with a byte-by-byte walk.
#include "qr/byte_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace morvath::qr {
namespace {

// The expected value is a plain walk over the same bytes, so a search that finds nothing has to
// return end, and an empty range has to return x.
TEST(ByteRuns, AgreeWithAByteWalkAtEveryStart) {
  std::mt19937 rng(17);
  for (int64_t w : {0, 1, 7, 8, 15, 16, 17, 33, 100, 257}) {
    // Runs of 1 to 40 bytes of a few values, so that ends fall everywhere in a block.
    std::vector<uint8_t> row;
    // Two of the five literal bytes are zero, so zero runs are drawn twice as often as each other
    // value. The last run may pass w, hence the resize.
    while (static_cast<int64_t>(row.size()) < w)
      row.insert(row.end(), 1 + rng() % 40, "\0\0\1\377\200"[rng() % 5]);
    row.resize(w);
    for (int64_t x = 0; x <= w; ++x) {
      // The second end usually cuts the row short: for w = 17 and x = 4 it is 10, so a match found
      // beyond end shows up as a mismatch.
      for (int64_t end : {w, (x + w) / 2}) {
        auto walk = [&](auto stop) {
          int64_t i = x;
          while (i < end && !stop(row[i])) ++i;
          return i;
        };
        ASSERT_EQ(firstZero(row.data(), x, end), walk([](uint8_t b) { return b == 0; })) << w << "/" << x;
        ASSERT_EQ(firstNonZero(row.data(), x, end), walk([](uint8_t b) { return b != 0; })) << w << "/" << x;
        for (const uint8_t g : {uint8_t{0}, uint8_t{1}, uint8_t{255}, uint8_t{128}}) {
          ASSERT_EQ(firstOther(row.data(), x, end, g), walk([g](uint8_t b) { return b != g; }))
              << w << "/" << x;
        }
      }
    }
  }
}

TEST(ByteRuns, ColourRunsIgnoreAlphaAndAgreeWithAPixelWalk) {
  std::mt19937 rng(19);
  for (int64_t w : {0, 1, 3, 4, 5, 9, 64, 131}) {
    std::vector<uint8_t> pixels;
    while (static_cast<int64_t>(pixels.size()) < 4 * w) {
      // Two bytes of two values give only four colours, so neighbouring runs may match and merge.
      const uint8_t colour[3] = {static_cast<uint8_t>(rng() % 2), static_cast<uint8_t>(rng() % 2), 7};
      for (auto n = 1 + rng() % 9; n > 0; --n) {
        pixels.insert(pixels.end(), colour, colour + 3);
        pixels.push_back(static_cast<uint8_t>(rng()));  // alpha, different every pixel
      }
    }
    pixels.resize(4 * w);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t colour;
      // The colour passed in carries the random alpha of pixel x, which the search must disregard.
      std::memcpy(&colour, &pixels[4 * x], 4);
      int64_t walk = x;
      while (walk < w && std::equal(&pixels[4 * walk], &pixels[4 * walk] + 3, &pixels[4 * x])) ++walk;
      ASSERT_EQ(firstOtherColour(pixels.data(), x, w, colour), walk) << w << "/" << x;
    }
  }
}

}  // namespace
}  // namespace morvath::qr
