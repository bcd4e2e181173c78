#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvath::mfa {

// An 8-bit grey image, row-major, pixel (x, y) at y * width + x. Held in memory only.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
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
// only black and the very darkest colours give 0, the recogniser's one dark value.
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

// One pass from server pixels to grey. The format must have passed checkPixelFormat.
GreyImage toGrey(const PixelRows& rows);

}  // namespace morvath::mfa
