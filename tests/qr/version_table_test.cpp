/*
 * Checks the version table that the decoder takes its block and alignment layout from. A few
 * complete rows are compared with known values, and two further tests apply rules that every row
 * must meet, so a slip in a row not listed still has a chance of showing. The last test fixes the
 * texts of the error messages.
 */
#include <gtest/gtest.h>

#include "qr/types.hpp"

namespace morvath::qr {
namespace {

struct TellingRow {
  int version;
  int dataBytes;
  std::array<int, 7> apat;
  // Same order as the table's ecc array, so the index can be compared directly; it is not the
  // usual L, M, Q, H.
  std::array<RsParams, 4> ecc;  // M, L, H, Q
};

bool sameParams(const RsParams& a, const RsParams& b) { return a.bs == b.bs && a.dw == b.dw && a.ns == b.ns; }

TEST(VersionTable, TellingRowsMatchTheStandard) {
  const TellingRow rows[] = {
      {1, 26, {}, {{{26, 16, 1}, {26, 19, 1}, {26, 9, 1}, {26, 13, 1}}}},
      {2, 44, {6, 18}, {{{44, 28, 1}, {44, 34, 1}, {44, 16, 1}, {44, 22, 1}}}},
      {5, 134, {6, 30}, {{{67, 43, 2}, {134, 108, 1}, {33, 11, 2}, {33, 15, 2}}}},
      {7, 196, {6, 22, 38}, {{{49, 31, 4}, {98, 78, 2}, {39, 13, 4}, {32, 14, 2}}}},
      {21, 1156, {6, 28, 50, 72, 94}, {{{68, 42, 17}, {144, 116, 4}, {46, 16, 19}, {50, 22, 17}}}},
      {40,
       3706,
       {6, 30, 58, 86, 114, 142, 170},
       {{{75, 47, 18}, {148, 118, 19}, {45, 15, 20}, {54, 24, 34}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    const auto& info = kVersionDb[row.version];
    EXPECT_EQ(info.dataBytes, row.dataBytes);
    EXPECT_EQ(info.apat, row.apat);
    for (int level = 0; level < 4; ++level) {
      EXPECT_TRUE(sameParams(info.ecc[level], row.ecc[level])) << "level " << level;
    }
  }
  // The table is indexed by version number, so row 0 exists only as an empty entry.
  EXPECT_EQ(kVersionDb[0].dataBytes, 0);
}

// Typos in the block structure show up as blocks that do not fill the symbol.
TEST(VersionTable, BlocksFillTheSymbolAtEveryLevel) {
  for (int v = 1; v <= kMaxVersion; ++v) {
    const auto& info = kVersionDb[v];
    for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE(testing::Message() << "version " << v << " level " << level);
      const auto& p = info.ecc[level];
      ASSERT_GT(p.ns, 0);
      ASSERT_LT(p.dw, p.bs);
      // What the first p.ns blocks leave over must divide into blocks one byte longer. Version 5
      // with {33, 15, 2} leaves 134 - 66 = 68 = 2 * 34. The sign is checked first because a
      // negative multiple, such as -34, would also have remainder 0.
      const int rest = info.dataBytes - p.bs * p.ns;
      ASSERT_GE(rest, 0);
      EXPECT_EQ(rest % (p.bs + 1), 0);
    }
  }
}

TEST(VersionTable, AlignmentPositionsRiseEvenlyToTheLastPattern) {
  // Starts at 2 because version 1 has no alignment patterns. Version 7 should have 7 / 7 + 2 = 3
  // positions, 6, 22 and 38, the last being 17 + 28 - 7.
  for (int v = 2; v <= kMaxVersion; ++v) {
    SCOPED_TRACE(v);
    const auto& a = kVersionDb[v].apat;
    int n = 0;
    while (n < 7 && a[n] != 0) ++n;
    EXPECT_EQ(n, v / 7 + 2);
    EXPECT_EQ(a[0], 6);
    EXPECT_EQ(a[n - 1], 17 + 4 * v - 7);
    for (int i = n; i < 7; ++i) EXPECT_EQ(a[i], 0);
    // All gaps after the first are equal and even.
    for (int i = 2; i + 1 < n; ++i) EXPECT_EQ(a[i + 1] - a[i], a[2] - a[1]);
    // Versions 2 to 6 have only two positions, so a[2] is an unused zero there. The first gap is
    // left out as it may be shorter: version 40 goes 6, 30, 58, with gaps of 24 and 28.
    if (n > 2) {
      EXPECT_EQ((a[2] - a[1]) % 2, 0);
    }
  }
}

TEST(Errors, MessagesAreTheSystemsTexts) {
  const std::pair<QrError, std::string_view> cases[] = {
      {QrError::NoQrCode, "no QR code in image"},   {QrError::InvalidGridSize, "invalid grid size"},
      {QrError::InvalidVersion, "invalid version"}, {QrError::FormatEcc, "ecc format error"},
      {QrError::DataEcc, "ecc data error"},         {QrError::DataOverflow, "data overflow"},
      {QrError::DataUnderflow, "data underflow"},
  };
  // The comparison is by exact text, so rewording a message breaks this test.
  for (const auto& [error, text] : cases) EXPECT_EQ(errorMessage(error), text);
}

}  // namespace
}  // namespace morvath::qr
