/*
 * Turns a sampled cell grid into a decoded record. The grid size gives the version, which tells
 * reservedCell where the function patterns lie, and the format word gives the mask that readBit
 * undoes, so both must be known before readData walks the cells. The collected bits then pass
 * through error correction before the payload is parsed, and the first step that fails ends the
 * decode with its error.
 */
#include "qr/qr_code.hpp"

namespace morvath::qr {
namespace {

constexpr uint16_t kFormatMask = 0x5412;
// Cells of the first format copy, bit k (0 = least significant) at column
// kFormatX[k], row kFormatY[k].
constexpr int kFormatX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
constexpr int kFormatY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};

}  // namespace

bool formatSyndromes(uint16_t word, Poly& syndromes) {
  syndromes.fill(0);
  bool nonzero = false;
  for (int i = 0; i < 6; ++i) {
    uint8_t sum = 0;
    for (int j = 0; j < 15; ++j) {
      // Bit j stands for x^j, evaluated at the (i + 1)th power of the generator. Exponents wrap at
      // 15: i = 3, j = 5 gives 20, which is entry 5.
      if (word & (1u << j)) sum ^= kGf16.exp[((i + 1) * j) % 15];
    }
    syndromes[i] = sum;
    nonzero = nonzero || sum != 0;
  }
  return nonzero;
}

QrError correctFormat(uint16_t& word) {
  Poly s{};
  if (!formatSyndromes(word, s)) return QrError::None;
  const Poly sigma = berlekampMassey(s, 6, kGf16);
  uint16_t fixed = word;
  for (int i = 0; i < 15; ++i) {
    // Bit i is wrong when the inverse of exp[i] is a root of sigma, and that inverse is exp[15 -
    // i]: for bit 3 it is exp[12].
    if (polyEval(sigma, kGf16.exp[15 - i], kGf16) == 0) fixed ^= static_cast<uint16_t>(1u << i);
  }
  // Too many wrong bits can yield a locator whose roots repair nothing, so the result is checked
  // again and word changes only on success.
  if (formatSyndromes(fixed, s)) return QrError::FormatEcc;
  word = fixed;
  return QrError::None;
}

QrError readFormat(const QrCode& code, QrData& data, FormatCopy which) {
  uint16_t word = 0;
  const auto shiftIn = [&](int x, int y) { word = static_cast<uint16_t>((word << 1) | gridBit(code, x, y)); };
  if (which == FormatCopy::First) {
    for (int k = 14; k >= 0; --k) shiftIn(kFormatX[k], kFormatY[k]);
  } else {
    // Seven bits go up column 8 from the bottom edge, then eight go right along row 8, most
    // significant first.
    for (int i = 0; i < 7; ++i) shiftIn(8, code.size - 1 - i);
    for (int i = 0; i < 8; ++i) shiftIn(code.size - 8 + i, 8);
  }
  word ^= kFormatMask;
  if (correctFormat(word) != QrError::None) return QrError::FormatEcc;
  // The top two of the 15 bits are the level and the next three the mask: 01101 at the top gives
  // level 1, mask 5.
  data.eccLevel = word >> 13;
  data.mask = (word >> 10) & 7;
  return QrError::None;
}

int maskBit(int mask, int i, int j) {
  switch (mask) {
    case 0:
      return (i + j) % 2 == 0;
    case 1:
      return i % 2 == 0;
    case 2:
      return j % 3 == 0;
    case 3:
      return (i + j) % 3 == 0;
    case 4:
      return (i / 2 + j / 3) % 2 == 0;
    case 5:
      return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
      return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7:
      return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
    default:
      return 0;
  }
}

bool reservedCell(int version, int i, int j) {
  const int size = 17 + 4 * version;
  // Finder patterns with their separators and format areas.
  if (i < 9 && j < 9) return true;
  if (i + 8 >= size && j < 9) return true;
  if (i < 9 && j + 8 >= size) return true;
  // Timing patterns.
  if (i == 6 || j == 6) return true;
  // Version information.
  if (version >= 7) {
    if (i < 6 && j + 11 >= size) return true;
    if (i + 11 >= size && j < 6) return true;
  }
  // Alignment patterns: every crossing of two positions except the three
  // that fall on finder patterns.
  const auto& apat = kVersionDb[version].apat;
  int n = 0;
  int ai = -1;
  int aj = -1;
  for (; n < static_cast<int>(apat.size()) && apat[n] != 0; ++n) {
    const int a = apat[n];
    if (a - i > -3 && a - i < 3) ai = n;
    if (a - j > -3 && a - j < 3) aj = n;
  }
  if (ai < 0 || aj < 0) return false;
  const int last = n - 1;
  // With three positions last is 2, so the pairs (0, 0), (0, 2) and (2, 0) are refused and the
  // other six hold a pattern. With two positions only (1, 1) does.
  return (ai > 0 && ai < last) || (aj > 0 && aj < last) || (ai == last && aj == last);
}

void readBit(const QrCode& code, const QrData& data, Datastream& ds, int i, int j) {
  int v = gridBit(code, j, i);
  if (maskBit(data.mask, i, j)) v ^= 1;
  // Bits fill each byte from the top: dataBits = 10 sets 0x20 in byte 1. Zeros are merely skipped,
  // so raw must start cleared.
  if (v) ds.raw[ds.dataBits >> 3] |= static_cast<uint8_t>(0x80 >> (ds.dataBits & 7));
  ++ds.dataBits;
}

void readData(const QrCode& code, const QrData& data, Datastream& ds) {
  int x = code.size - 1;
  int y = code.size - 1;
  int dir = -1;
  while (x > 0) {
    // The vertical timing column is not part of any column pair.
    if (x == 6) x = 5;
    if (!reservedCell(data.version, y, x)) readBit(code, data, ds, y, x);
    if (!reservedCell(data.version, y, x - 1)) readBit(code, data, ds, y, x - 1);
    // At the top or bottom edge the row stays put while the direction flips, so the next column
    // pair starts level with the last.
    if (y + dir >= 0 && y + dir < code.size) {
      y += dir;
    } else {
      dir = -dir;
      x -= 2;
    }
  }
}

QrError decode(const QrCode& code, QrData& data) {
  if ((code.size - 17) % 4 != 0) return QrError::InvalidGridSize;
  data.version = (code.size - 17) / 4;
  // Must precede the data read, where the version indexes kVersionDb.
  if (data.version < 1 || data.version > kMaxVersion) return QrError::InvalidVersion;

  if (readFormat(code, data, FormatCopy::First) != QrError::None) {
    const QrError err = readFormat(code, data, FormatCopy::Second);
    if (err != QrError::None) return err;
  }

  Datastream ds;
  readData(code, data, ds);
  if (const QrError err = codestreamEcc(data, ds); err != QrError::None) return err;
  return decodePayload(data, ds);
}

}  // namespace morvath::qr
