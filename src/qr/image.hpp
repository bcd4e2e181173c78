#pragma once

#include <cstdint>
#include <functional>
#include <span>

// A read-only view of an image handed to the recogniser. The pixel at (x, y),
// Bounds.Min <= (x, y) < Bounds.Max, lives at Pix[(y - Min.Y) * Stride + (x - Min.X) * bytesPerPixel].
namespace morvath::qr {

struct ImagePoint {
  int64_t X = 0;
  int64_t Y = 0;
};

struct Rectangle {
  ImagePoint Min;
  ImagePoint Max;  // exclusive
};

enum class ImageKind {
  Gray,   // one byte per pixel
  RGBA,   // four bytes per pixel, red first
  Other,  // pixels read through At
};

// A colour with 16-bit channels, alpha-premultiplied.
struct Colour {
  uint16_t R = 0;
  uint16_t G = 0;
  uint16_t B = 0;
  uint16_t A = 0;
};

struct Image {
  ImageKind Kind = ImageKind::Gray;
  Rectangle Bounds;
  std::span<const uint8_t> Pix;                    // Gray and RGBA
  int64_t Stride = 0;                              // bytes from one row to the next
  std::function<Colour(int64_t x, int64_t y)> At;  // Other
};

// Views of tightly packed buffers whose top-left pixel is at (0, 0).
Image grayImage(std::span<const uint8_t> pix, int64_t w, int64_t h);
Image rgbaImage(std::span<const uint8_t> pix, int64_t w, int64_t h);

}  // namespace morvath::qr
