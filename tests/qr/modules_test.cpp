#include <gtest/gtest.h>

#include "qr/qr_code.hpp"

namespace morvath::qr {
namespace {

int dataModuleCount(int version) {
  const int size = 17 + 4 * version;
  int n = 0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) n += !reservedCell(version, i, j);
  }
  return n;
}

// The function patterns leave exactly the codewords of the version table
// plus the standard's remainder bits.
TEST(Modules, DataModulesHoldEveryCodewordPlusTheRemainderBits) {
  for (int v = 1; v <= kMaxVersion; ++v) {
    SCOPED_TRACE(v);
    const int remainder = v == 1 ? 0 : v <= 6 ? 7 : v <= 13 ? 0 : v <= 20 ? 3 : v <= 27 ? 4 : v <= 34 ? 3 : 0;
    EXPECT_EQ(dataModuleCount(v), kVersionDb[v].dataBytes * 8 + remainder);
  }
}

TEST(Modules, VersionTwoReservesOnlyTheOneAlignmentPattern) {
  // Outside the finder, format and timing areas only the 5x5 block around
  // (18, 18) is reserved.
  for (int i = 9; i < 17; ++i) {
    for (int j = 9; j < 25; ++j) {
      if (i == 6 || j == 6) continue;
      const bool inBlock = i >= 16 && i <= 20 && j >= 16 && j <= 20;
      EXPECT_EQ(reservedCell(2, i, j), inBlock) << i << "," << j;
    }
  }
  for (int i = 16; i <= 20; ++i) {
    for (int j = 16; j <= 20; ++j) EXPECT_TRUE(reservedCell(2, i, j));
    EXPECT_FALSE(reservedCell(2, i, 15));
    EXPECT_FALSE(reservedCell(2, i, 21));
  }
  // The alignment positions next to the finders (6, 18) and (18, 6) are not
  // patterns: around (18, 4) only the timing column is reserved.
  EXPECT_FALSE(reservedCell(2, 18, 10));
  EXPECT_FALSE(reservedCell(2, 10, 18));
}

TEST(Modules, VersionInformationFromVersionSeven) {
  // Version 7 is 45 modules: the 6x3 blocks at rows 0-5, columns 34-36 and
  // at rows 34-36, columns 0-5; in version 6 (41 modules) the same spots
  // relative to the corner are data.
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 3; ++b) {
      EXPECT_TRUE(reservedCell(7, a, 34 + b));
      EXPECT_TRUE(reservedCell(7, 34 + b, a));
      if (a != 6) {
        EXPECT_FALSE(reservedCell(6, a, 30 + b)) << a << "," << b;
        EXPECT_FALSE(reservedCell(6, 30 + b, a)) << a << "," << b;
      }
    }
  }
  EXPECT_FALSE(reservedCell(7, 0, 33));
  EXPECT_FALSE(reservedCell(7, 33, 0));
}

TEST(Modules, MaskPatterns) {
  // Rows of the eight patterns over the first 6 x 6 modules, dark = 1.
  const char* rows[8][6] = {
      {"101010", "010101", "101010", "010101", "101010", "010101"},
      {"111111", "000000", "111111", "000000", "111111", "000000"},
      {"100100", "100100", "100100", "100100", "100100", "100100"},
      {"100100", "001001", "010010", "100100", "001001", "010010"},
      {"111000", "111000", "000111", "000111", "111000", "111000"},
      {"111111", "100000", "100100", "101010", "100100", "100000"},
      {"111111", "111000", "110110", "101010", "101101", "100011"},
      {"101010", "000111", "100011", "010101", "111000", "011100"},
  };
  for (int mask = 0; mask < 8; ++mask) {
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(maskBit(mask, i, j), rows[mask][i][j] - '0') << mask << ": " << i << "," << j;
      }
    }
  }
  EXPECT_EQ(maskBit(8, 0, 0), 0);
}

}  // namespace
}  // namespace morvath::qr
