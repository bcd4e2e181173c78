#include "qr/image.hpp"

namespace morvath::qr {

Image grayImage(std::span<const uint8_t> pix, int64_t w, int64_t h) {
  return Image{ImageKind::Gray, Rectangle{{0, 0}, {w, h}}, pix, w, {}};
}

Image rgbaImage(std::span<const uint8_t> pix, int64_t w, int64_t h) {
  return Image{ImageKind::RGBA, Rectangle{{0, 0}, {w, h}}, pix, 4 * w, {}};
}

}  // namespace morvath::qr
