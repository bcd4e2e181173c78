#pragma once

#include <cstdint>
#include <functional>
#include <span>

// A read-only view of an image handed to the recognizer. The pixel at (x, y),
// bounds.min <= (x, y) < bounds.max, lives at pix[(y - min.y) * stride + (x - min.x) * bytesPerPixel].
namespace morvath::qr {

struct ImagePoint {
  int64_t x = 0;
  int64_t y = 0;
};

struct Rectangle {
  ImagePoint min;
  ImagePoint max;  // exclusive
};

enum class ImageKind {
  Grey,   // one byte per pixel
  Rgba,   // four bytes per pixel, red first
  Other,  // pixels read through `at`
};

// A colour with 16-bit channels, alpha-premultiplied.
struct Colour {
  uint16_t r = 0;
  uint16_t g = 0;
  uint16_t b = 0;
  uint16_t a = 0;
};

struct Image {
  ImageKind kind = ImageKind::Grey;
  Rectangle bounds;
  std::span<const uint8_t> pix;                    // Grey and RGBA
  int64_t stride = 0;                              // bytes from one row to the next
  std::function<Colour(int64_t x, int64_t y)> at;  // Other
};

// Views of tightly packed buffers whose top-left pixel is at (0, 0).
Image greyImage(std::span<const uint8_t> pix, int64_t w, int64_t h);
Image rgbaImage(std::span<const uint8_t> pix, int64_t w, int64_t h);

}  // namespace morvath::qr
