#pragma once

#include <qrencode.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "qr/image.hpp"

// Test images: symbols from libqrencode (an encoder independent of ours)
// drawn onto grey canvases, and screen-like pages around them.
namespace morvath::qr::testing {

struct QrcodeDeleter {
  void operator()(QRcode* q) const { QRcode_free(q); }
};
using Symbol = std::unique_ptr<QRcode, QrcodeDeleter>;

// Byte-mode symbol of exactly `version` (0 lets the encoder choose); null if it does not fit.
Symbol encode(std::string_view text, int version, QRecLevel level);
inline bool dark(const QRcode& s, int x, int y) { return (s.data[y * s.width + x] & 1) != 0; }

// An 8-bit grey picture, row-major.
struct Canvas {
  int64_t w = 0;
  int64_t h = 0;
  std::vector<uint8_t> grey;
  Canvas(int64_t width, int64_t height, uint8_t fill = 255)
      : w(width), h(height), grey(static_cast<size_t>(width * height), fill) {}
  void fillRect(int64_t x, int64_t y, int64_t rw, int64_t rh, uint8_t v);
  Image view() const { return greyImage(grey, w, h); }
};

// Draws the symbol with its top-left module at (x, y), `module` pixels per
// module, dark modules in `ink`, light modules and a 4-module quiet zone white.
// `turns` rotates the symbol by quarter turns clockwise.
void drawSymbol(Canvas& c, const QRcode& s, int64_t x, int64_t y, int module, uint8_t ink = 0, int turns = 0);

// A page with a title bar and paragraphs of word-like grey blocks (some black).
Canvas screenPage(int64_t w, int64_t h, uint32_t seed);

// The canvas as RGBA bytes; grey g becomes the colour (g, g, g, 255), with
// every light pixel given a faint tint so the colour path is exercised.
std::vector<uint8_t> toRgba(const Canvas& c);

// A TOTP enrolment link of the kind the recognizer is for, with a random 64-character secret.
std::string enrolmentLink(std::mt19937& rng);

}  // namespace morvath::qr::testing
