#include "mfa/grey.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel channelOf(uint32_t mask) {
  if (mask == 0) return {};
  const int shift = std::countr_zero(mask);
  return {mask, shift, std::popcount(mask)};
}

bool contiguous(uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t low = mask >> std::countr_zero(mask);
  return (low & (low + 1)) == 0;
}

// Per-channel tables of each raw channel value's weighted share of the grey sum,
// so that a pixel costs three lookups and one shift.
struct GreyTables {
  Channel red, green, blue;
  std::vector<uint32_t> r, g, b;

  explicit GreyTables(const PixelFormat& f)
      : red(channelOf(f.redMask)), green(channelOf(f.greenMask)), blue(channelOf(f.blueMask)) {
    fill(r, red.bits, 19595u);
    fill(g, green.bits, 38470u);
    fill(b, blue.bits, 7471u);
    for (auto& v : b) v += 32768u;  // the rounding term, folded into one table
  }

  static void fill(std::vector<uint32_t>& table, int bits, uint32_t weight) {
    table.resize(size_t{1} << bits);
    for (uint32_t v = 0; v < table.size(); ++v) table[v] = weight * (channelTo8(v, bits) * 257u);
  }

  uint8_t grey(uint32_t p) const {
    return static_cast<uint8_t>((r[(p & red.mask) >> red.shift] + g[(p & green.mask) >> green.shift] +
                                 b[(p & blue.mask) >> blue.shift]) >>
                                24);
  }
};

template <int Bytes, bool MsbFirst>
uint32_t loadPixel(const uint8_t* p) {
  if constexpr (Bytes == 4 && !MsbFirst && std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    uint32_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
      const int at = MsbFirst ? i : Bytes - 1 - i;
      v = (v << 8) | p[at];
    }
    return v;
  }
}

template <int Bytes, bool MsbFirst>
void convertRows(const PixelRows& rows, const GreyTables& t, uint8_t* out) {
  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* src = rows.data.data() + static_cast<size_t>(y) * rows.bytesPerLine;
    uint8_t* dst = out + static_cast<size_t>(y) * rows.width;
    for (int x = 0; x < rows.width; ++x) dst[x] = t.grey(loadPixel<Bytes, MsbFirst>(src + x * Bytes));
  }
}

template <int Bytes>
void convertRows(const PixelRows& rows, const GreyTables& t, uint8_t* out) {
  if (rows.format.msbFirst)
    convertRows<Bytes, true>(rows, t, out);
  else
    convertRows<Bytes, false>(rows, t, out);
}

}  // namespace

std::string checkPixelFormat(const PixelFormat& f) {
  if (f.bitsPerPixel != 8 && f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
    return strprintf("unsupported pixel size of %d bits", f.bitsPerPixel);
  const uint64_t pixelBits = (uint64_t{1} << f.bitsPerPixel) - 1;
  for (const uint32_t mask : {f.redMask, f.greenMask, f.blueMask}) {
    if (!contiguous(mask) || (mask & ~pixelBits) != 0 || std::popcount(mask) > 16)
      return strprintf("unsupported colour masks %#x/%#x/%#x", f.redMask, f.greenMask, f.blueMask);
  }
  return {};
}

GreyImage toGrey(const PixelRows& rows) {
  GreyImage image{rows.width, rows.height, {}};
  image.pixels.resize(static_cast<size_t>(rows.width) * rows.height);
  const GreyTables tables(rows.format);
  switch (rows.format.bitsPerPixel) {
    case 8:
      convertRows<1>(rows, tables, image.pixels.data());
      break;
    case 16:
      convertRows<2>(rows, tables, image.pixels.data());
      break;
    case 24:
      convertRows<3>(rows, tables, image.pixels.data());
      break;
    default:
      convertRows<4>(rows, tables, image.pixels.data());
      break;
  }
  return image;
}

}  // namespace morvath::mfa
