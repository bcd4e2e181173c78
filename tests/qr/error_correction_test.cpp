#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qr/qr_code.hpp"
#include "qrencode_symbols.hpp"

namespace morvath::qr {
namespace {

using testing::dataModules;
using testing::flipModule;
using testing::formatLevel;

// Where the codewords of each block sit in the interleaved codeword stream.
struct BlockLayout {
  int ns, longBlocks, blocks, dw, npar;

  BlockLayout(int version, int level) {
    const auto& info = kVersionDb[version];
    const auto& p = info.ecc[level];
    ns = p.ns;
    longBlocks = (info.dataBytes - p.bs * p.ns) / (p.bs + 1);
    blocks = ns + longBlocks;
    dw = p.dw;
    npar = p.bs - p.dw;
  }
  int dataIn(int block) const { return dw + (block >= ns); }
  int length(int block) const { return dataIn(block) + npar; }
  // Stream index of codeword `pos` of `block` (data codewords first).
  int streamIndex(int block, int pos) const {
    if (pos < dw) return pos * blocks + block;
    if (pos < dataIn(block)) return dw * blocks + (block - ns);
    return dw * blocks + longBlocks + (pos - dataIn(block)) * blocks + block;
  }
};

// XORs a codeword of the stream through the modules that carry it.
void corruptCodeword(QrCode& code, const std::vector<std::pair<int, int>>& modules, int index,
                     uint8_t pattern) {
  for (int b = 0; b < 8; ++b) {
    if (pattern & (0x80 >> b)) {
      const auto [row, col] = modules[index * 8 + b];
      flipModule(code, col, row);
    }
  }
}

// `count` distinct codeword positions spread over a block, leaving out its
// last data codeword (the extra one of a long block): a block read from the
// wrong place in the stream then has one error too many.
std::vector<int> spreadPositions(const BlockLayout& layout, int block, int count) {
  const int len = layout.length(block);
  const int spared = layout.dataIn(block) - 1;
  std::vector<int> pos;
  for (int k = 0; static_cast<int>(pos.size()) < count; ++k) {
    int p = k * len / count;
    while (p == spared || std::find(pos.begin(), pos.end(), p) != pos.end()) p = (p + 1) % len;
    pos.push_back(p);
  }
  return pos;
}

TEST(ErrorCorrection, BlocksAreRepairedUpToTheirCapacityAndNoFurther) {
  const struct {
    int version;
    QRecLevel level;
  } cases[] = {
      {1, QR_ECLEVEL_L},   // odd number of error correction codewords (7)
      {1, QR_ECLEVEL_H},   // one block of 17 error correction codewords
      {5, QR_ECLEVEL_Q},   // two short and two long blocks
      {7, QR_ECLEVEL_H},   // four short blocks and one long
      {21, QR_ECLEVEL_M},  // 17 equal blocks
      {40, QR_ECLEVEL_Q},  // 34 short and 34 long blocks of 30 error correction codewords
  };
  const uint8_t patterns[] = {0xFF, 0x01, 0x80, 0x5A, 0x10};
  for (const auto& c : cases) {
    const int level = formatLevel(c.level);
    SCOPED_TRACE(::testing::Message() << "version " << c.version << " level " << level);
    const std::string text = "ec" + std::to_string(c.version);
    const QrCode clean = testing::encodeText(text, c.version, c.level);
    const BlockLayout layout(c.version, level);
    const auto modules = dataModules(c.version);
    const int capacity = layout.npar / 2;

    QrCode damaged = clean;
    for (int block = 0; block < layout.blocks; ++block) {
      const auto positions = spreadPositions(layout, block, capacity);
      for (int k = 0; k < capacity; ++k) {
        corruptCodeword(damaged, modules, layout.streamIndex(block, positions[k]), patterns[k % 5]);
      }
    }
    QrData repaired;
    ASSERT_EQ(decode(damaged, repaired), QrError::None);
    EXPECT_EQ(repaired.payload, text);

    // One codeword more in the last block, its last data codeword, is
    // beyond repair.
    const int last = layout.blocks - 1;
    corruptCodeword(damaged, modules, layout.streamIndex(last, layout.dataIn(last) - 1), 0x24);
    QrData broken;
    EXPECT_EQ(decode(damaged, broken), QrError::DataEcc);
  }
}

}  // namespace
}  // namespace morvath::qr
