/*
 * Wraps packed pixel buffers without copying them, so the buffer must outlive the returned Image.
 */
#include "qr/image.hpp"

namespace morvath::qr {

Image greyImage(std::span<const uint8_t> pix, int64_t w, int64_t h) {
  return Image{ImageKind::Grey, Rectangle{{0, 0}, {w, h}}, pix, w, {}};
}

Image rgbaImage(std::span<const uint8_t> pix, int64_t w, int64_t h) {
  return Image{ImageKind::Rgba, Rectangle{{0, 0}, {w, h}}, pix, 4 * w, {}};
}

}  // namespace morvath::qr
