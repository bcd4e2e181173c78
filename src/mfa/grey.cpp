/*
 * Turns true-colour pixels into 8-bit grey by adding three weighted channel shares in 32-bit
 * integers and keeping the top byte. checkPixelFormat vets a format; the constructor then builds
 * one share table per channel, and convert picks a row loop by pixel size and byte order. On a
 * little-endian machine, little-endian 32-bit pixels with 8-bit channels skip the tables and get
 * the same grey by multiplication.
 */
#include "mfa/grey.hpp"

#include <bit>
#include <cstring>

#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

// Shifted down to bit 0, an unbroken run of ones shares no bit with its successor: 0xff & 0x100 is
// 0, but the gapped 0x0f0f & 0x0f10 leaves 0x0f00. Zero goes first, as shifting by its 32 trailing
// zeros would be undefined.
bool contiguous(uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t low = mask >> std::countr_zero(mask);
  return (low & (low + 1)) == 0;
}

// One entry per raw value: a 5-bit channel has 32, and its raw 16 becomes (16 * 255 + 15) / 31 =
// 132 before weighting. The factor 257 stretches 0..255 to 0..65535.
std::vector<uint32_t> shareTable(uint32_t mask, uint32_t weight, uint32_t offset) {
  const int bits = std::popcount(mask);
  std::vector<uint32_t> table(size_t{1} << bits);
  for (uint32_t v = 0; v < table.size(); ++v) table[v] = weight * (channelTo8(v, bits) * 257u) + offset;
  return table;
}

// Bytes 11 22 33 give 0x112233 with MsbFirst and 0x332211 without.
template <int Bytes, bool MsbFirst>
uint32_t loadPixel(const uint8_t* p) {
  if constexpr (Bytes == 4 && !MsbFirst && std::endian::native == std::endian::little) {
    uint32_t v;
    // Pixel data need not be aligned for uint32_t, so it is copied, not cast.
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

}  // namespace

std::string checkPixelFormat(const PixelFormat& f) {
  if (f.bitsPerPixel != 8 && f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
    return strprintf("unsupported pixel size of %d bits", f.bitsPerPixel);
  // Computed in 64 bits, since a 32-bit shift by 32 would be undefined.
  const uint64_t pixelBits = (uint64_t{1} << f.bitsPerPixel) - 1;
  for (const uint32_t mask : {f.redMask, f.greenMask, f.blueMask}) {
    if (!contiguous(mask) || (mask & ~pixelBits) != 0 || std::popcount(mask) > 16)
      return strprintf("unsupported colour masks %#x/%#x/%#x", f.redMask, f.greenMask, f.blueMask);
  }
  return {};
}

// Needs non-zero masks: an empty one would make channelTo8 divide by zero.
GreyConverter::GreyConverter(const PixelFormat& format)
    : format_(format),
      red_{format.redMask, std::countr_zero(format.redMask)},
      green_{format.greenMask, std::countr_zero(format.greenMask)},
      blue_{format.blueMask, std::countr_zero(format.blueMask)},
      r_(shareTable(format.redMask, 19595u, 0)),
      g_(shareTable(format.greenMask, 38470u, 0)),
      b_(shareTable(format.blueMask, 7471u, 32768u)) {}  // the rounding term rides in one table

template <int Bytes, bool MsbFirst>
void GreyConverter::convertRows(const PixelRows& rows, uint8_t* out) const {
  const uint32_t* r = r_.data();
  const uint32_t* g = g_.data();
  const uint32_t* b = b_.data();
  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* src = rows.data.data() + static_cast<size_t>(y) * rows.bytesPerLine;
    uint8_t* dst = out + static_cast<size_t>(y) * rows.width;
    for (int x = 0; x < rows.width; ++x) {
      const uint32_t p = loadPixel<Bytes, MsbFirst>(src + x * Bytes);
      // The weights add up to 65536, so white reaches 65536 * 65535 + 32768, just below 2^32: the
      // sum cannot wrap, and its top byte is 255.
      dst[x] = static_cast<uint8_t>((r[(p & red_.mask) >> red_.shift] + g[(p & green_.mask) >> green_.shift] +
                                     b[(p & blue_.mask) >> blue_.shift]) >>
                                    24);
    }
  }
}

// The usual layout (32-bit little-endian pixels, 8 bits per channel) in plain
// arithmetic that the compiler turns into vector code.
void convertCommon32(const PixelRows& rows, int redShift, int greenShift, int blueShift, uint8_t* out) {
  // channelTo8 leaves an 8-bit value unchanged, so these products match the table entries.
  constexpr uint32_t kR = 19595u * 257u;
  constexpr uint32_t kG = 38470u * 257u;
  constexpr uint32_t kB = 7471u * 257u;
  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* src = rows.data.data() + static_cast<size_t>(y) * rows.bytesPerLine;
    uint8_t* dst = out + static_cast<size_t>(y) * rows.width;
    for (int x = 0; x < rows.width; ++x) {
      uint32_t p;
      std::memcpy(&p, src + 4 * x, 4);
      const uint32_t sum = kR * ((p >> redShift) & 0xff) + kG * ((p >> greenShift) & 0xff) +
                           kB * ((p >> blueShift) & 0xff) + 32768u;
      dst[x] = static_cast<uint8_t>(sum >> 24);
    }
  }
}

void GreyConverter::convert(const PixelRows& rows, uint8_t* out) const {
  const bool msb = format_.msbFirst;
  const auto byteMask = [](uint32_t m) { return std::popcount(m) == 8; };
  if (format_.bitsPerPixel == 32 && !msb && std::endian::native == std::endian::little &&
      byteMask(red_.mask) && byteMask(green_.mask) && byteMask(blue_.mask))
    return convertCommon32(rows, red_.shift, green_.shift, blue_.shift, out);
  switch (format_.bitsPerPixel) {
    // A single byte has no order, so msbFirst plays no part.
    case 8:
      return convertRows<1, false>(rows, out);
    case 16:
      return msb ? convertRows<2, true>(rows, out) : convertRows<2, false>(rows, out);
    case 24:
      return msb ? convertRows<3, true>(rows, out) : convertRows<3, false>(rows, out);
    default:
      return msb ? convertRows<4, true>(rows, out) : convertRows<4, false>(rows, out);
  }
}

// Does not check the format itself; the caller must pass one that checkPixelFormat accepts.
GreyImage toGrey(const PixelRows& rows) {
  GreyImage image{rows.width, rows.height, qr::PixelBuffer(static_cast<size_t>(rows.width) * rows.height)};
  GreyConverter(rows.format).convert(rows, image.pixels.data());
  return image;
}

}  // namespace morvath::mfa
