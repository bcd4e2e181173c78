#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qr/pixel_buffer.hpp"

namespace morvath::mfa {

// An 8-bit grey image, row-major, pixel (x, y) at y * width + x. Held in memory only.
struct GreyImage {
  int width = 0;
  int height = 0;
  qr::PixelBuffer pixels;  // a screen's worth, so on huge pages where the system has them
};

// How a true-colour pixel sits in memory: its size, the order of its bytes and
// the bits of each channel (contiguous masks, each at most 16 bits wide).
struct PixelFormat {
  int bitsPerPixel = 32;  // 8, 16, 24 or 32
  bool msbFirst = false;  // most significant byte of a pixel stored first
  uint32_t redMask = 0xff0000;
  uint32_t greenMask = 0x00ff00;
  uint32_t blueMask = 0x0000ff;
};

// Rows of pixels as a server hands them over; rows may be padded.
struct PixelRows {
  std::span<const uint8_t> data;
  int bytesPerLine = 0;
  int width = 0;
  int height = 0;
  PixelFormat format;
};

// The integer grey of an 8-bit colour on 16-bit channels (BT.601 weights):
// only black and the very darkest colours give 0, the recognizer's one dark value.
constexpr uint8_t greyOf(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t sum = 19595u * (r * 257u) + 38470u * (g * 257u) + 7471u * (b * 257u) + 32768u;
  return static_cast<uint8_t>(sum >> 24);
}

// A channel of `bits` bits widened or narrowed to 8 bits, rounding to nearest.
constexpr uint8_t channelTo8(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint8_t>((value * 255u + max / 2) / max);
}

// Empty when the format can be converted, else why not.
std::string checkPixelFormat(const PixelFormat& format);

// Turns rows of one pixel format into grey, one pass over the pixels; made once
// per format and used for every strip of a capture. The format must have passed
// checkPixelFormat.
class GreyConverter {
 public:
  explicit GreyConverter(const PixelFormat& format);
  // Writes rows.width * rows.height grey bytes, row after row, to `out`.
  void convert(const PixelRows& rows, uint8_t* out) const;

 private:
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
  };
  PixelFormat format_;
  Channel red_, green_, blue_;
  // Each raw channel value's weighted share of the grey sum: three lookups and
  // a shift per pixel.
  std::vector<uint32_t> r_, g_, b_;

  template <int Bytes, bool MsbFirst>
  void convertRows(const PixelRows& rows, uint8_t* out) const;
};

// A whole image at once.
GreyImage toGrey(const PixelRows& rows);

}  // namespace morvath::mfa
