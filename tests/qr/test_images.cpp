/*
 * Makes the pictures and texts the recognizer tests work on. encode gets a symbol from
 * libqrencode, and drawSymbol paints it onto a Canvas, usually one that screenPage has filled with
 * text-like blocks; toRgba then turns the finished canvas into colour bytes. All painting goes
 * through fillRect, which clips at the canvas edges, so callers may place things partly outside.
 */
#include "test_images.hpp"

#include <algorithm>

namespace morvath::qr::testing {

Symbol encode(std::string_view text, int version, QRecLevel level) {
  // libqrencode wants a zero-terminated string, which a string_view does not promise.
  const std::string s(text);
  Symbol sym(QRcode_encodeString8bit(s.c_str(), version, level));
  // The encoder treats the version as a minimum and moves to a larger one when the text does not
  // fit, so the result has to be checked.
  if (sym && version != 0 && sym->version != version) return nullptr;
  return sym;
}

void Canvas::fillRect(int64_t x, int64_t y, int64_t rw, int64_t rh, uint8_t v) {
  for (int64_t j = std::max<int64_t>(y, 0); j < std::min(y + rh, h); ++j) {
    for (int64_t i = std::max<int64_t>(x, 0); i < std::min(x + rw, w); ++i) grey[j * w + i] = v;
  }
}

void drawSymbol(Canvas& c, const QRcode& s, int64_t x, int64_t y, int module, uint8_t ink, int turns) {
  const int n = s.width;
  c.fillRect(x - 4 * module, y - 4 * module, (n + 8) * module, (n + 8) * module, 255);
  for (int my = 0; my < n; ++my) {
    for (int mx = 0; mx < n; ++mx) {
      if (!dark(s, mx, my)) continue;
      int px = mx;
      int py = my;
      // Each turn maps (px, py) to (n - 1 - py, px), taking the top-left module to the top right.
      // nx must be computed before py is overwritten. The mask reduces any count to 0 to 3, so 5
      // turns equal 1.
      for (int t = 0; t < (turns & 3); ++t) {  // clockwise quarter turn
        const int nx = n - 1 - py;
        py = px;
        px = nx;
      }
      c.fillRect(x + px * module, y + py * module, module, module, ink);
    }
  }
}

Canvas screenPage(int64_t w, int64_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  Canvas c(w, h, 250);
  const int64_t bar = h / 24;
  c.fillRect(0, 0, w, bar, 60);             // title bar
  c.fillRect(0, bar, w / 6, h - bar, 235);  // side panel
  std::uniform_int_distribution<int> wordLen(2, 11);
  std::uniform_int_distribution<int> shade(0, 9);
  // The minimum of 4 also keeps the letter step, glyph * 2 / 3, above zero; with a step of 0 the
  // loop over gx would never end. At a height of 1080 glyph is 7, the step 4 and each letter 3
  // wide.
  const int64_t glyph = std::max<int64_t>(4, h / 140);
  for (int64_t y = bar + 2 * glyph; y + glyph < h; y += 2 * glyph) {
    if (rng() % 7 == 0) continue;  // paragraph break
    int64_t x = w / 6 + 3 * glyph;
    const int64_t lineEnd = w - 3 * glyph - static_cast<int64_t>(rng() % (w / 5));
    while (x < lineEnd) {
      const int64_t len = wordLen(rng) * glyph * 2 / 3;
      // Mostly grey text, now and then pure black (links, headings).
      const uint8_t ink = shade(rng) == 0 ? 0 : static_cast<uint8_t>(40 + rng() % 80);
      for (int64_t gx = x; gx < std::min(x + len, lineEnd); gx += glyph * 2 / 3) {
        c.fillRect(gx, y + static_cast<int64_t>(rng() % 2), glyph / 2,
                   glyph - static_cast<int64_t>(rng() % 3), ink);
      }
      x += len + glyph;
    }
  }
  return c;
}

std::vector<uint8_t> toRgba(const Canvas& c) {
  std::vector<uint8_t> rgba(c.grey.size() * 4);
  for (size_t i = 0; i < c.grey.size(); ++i) {
    const uint8_t g = c.grey[i];
    rgba[4 * i] = g;
    rgba[4 * i + 1] = g;
    // Only blue is lowered, so 250 becomes (250, 250, 238) while ink below 200 stays neutral.
    rgba[4 * i + 2] = g >= 200 ? static_cast<uint8_t>(g - 12) : g;
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

std::string enrolmentLink(std::mt19937& rng) {
  static constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string secret;
  for (int i = 0; i < 64; ++i) secret += kBase32[rng() % 32];
  return "otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@123456789012?secret=" + secret +
         "&issuer=Amazon%20Web%20Services";
}

}  // namespace morvath::qr::testing
