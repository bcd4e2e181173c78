#include "cut_copies.hpp"

#include <algorithm>
#include <array>

namespace morvath::qr::testing {

namespace {

int64_t between(std::mt19937& rng, int64_t lo, int64_t hi) {
  return hi <= lo ? lo : lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
}

// A symbol's side with its quiet zone, in pixels.
int64_t sideOf(const QRcode& s, int module) { return (s.width + 8) * static_cast<int64_t>(module); }

// A page with the code whole on it and one to three copies, each sticking
// out over a different edge or corner. A copy of another code loses at
// least two fifths of its side, more than error correction can restore.
void scrolledPage(CorpusPicture& out, const QRcode& sym, int module, std::mt19937& rng) {
  Canvas& c = out.canvas;
  const int64_t side = sideOf(sym, module);
  // The eight places off the screen: -1, 0 or +1 in each direction, not both 0.
  std::array<std::array<int, 2>, 8> places = {
      {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
  std::shuffle(places.begin(), places.end(), rng);
  const int copies = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < copies; ++k) {
    const bool other = rng() % 4 == 0;
    Symbol otherSym;
    if (other) otherSym = encode(enrolmentLink(rng), 0, QR_ECLEVEL_M);
    const QRcode& copy = other ? *otherSym : sym;
    const int64_t copySide = sideOf(copy, module);
    // How much of the copy's side lies off the screen along a cut direction.
    const auto cutAt = [&](int direction, int64_t extent) {
      const int64_t hidden = between(rng, other ? copySide * 2 / 5 : copySide / 10, copySide * 4 / 5);
      if (direction < 0) return -hidden;
      if (direction > 0) return extent - copySide + hidden;
      return between(rng, 0, extent - copySide);
    };
    const int64_t x = cutAt(places[static_cast<size_t>(k)][0], c.w);
    const int64_t y = cutAt(places[static_cast<size_t>(k)][1], c.h);
    drawSymbol(c, copy, x + 4 * module, y + 4 * module, module);
  }
  // The whole code last: a window in front of the page, clear of the copies
  // only by chance, as on a real screen.
  const int64_t x = between(rng, 0, c.w - side);
  const int64_t y = between(rng, 0, c.h - side);
  drawSymbol(c, sym, x + 4 * module, y + 4 * module, module);
}

// The screen tiled with a picture of a page holding the code, placed so
// that one copy lies whole on the screen; the others fall where the tiles
// do, cut at every edge that crosses them.
void tiledRoot(CorpusPicture& out, const QRcode& sym, int module, std::mt19937& rng) {
  Canvas& c = out.canvas;
  const int64_t side = sideOf(sym, module);
  const int64_t tw = between(rng, side + 8, std::max(side + 8, c.w * 2 / 3));
  const int64_t th = between(rng, side + 8, std::max(side + 8, c.h * 2 / 3));
  Canvas tile = screenPage(tw, th, static_cast<uint32_t>(rng()));
  const int64_t inX = between(rng, 0, tw - side);
  const int64_t inY = between(rng, 0, th - side);
  drawSymbol(tile, sym, inX + 4 * module, inY + 4 * module, module);
  // The tile origin that puts one copy's top-left corner at (wholeX, wholeY).
  const int64_t wholeX = between(rng, 0, c.w - side);
  const int64_t wholeY = between(rng, 0, c.h - side);
  const int64_t phaseX = ((wholeX - inX) % tw + tw) % tw;
  const int64_t phaseY = ((wholeY - inY) % th + th) % th;
  for (int64_t y = 0; y < c.h; ++y) {
    const int64_t ty = ((y - phaseY) % th + th) % th;
    for (int64_t x = 0; x < c.w; ++x) {
      const int64_t tx = ((x - phaseX) % tw + tw) % tw;
      c.grey[static_cast<size_t>(y * c.w + x)] = tile.grey[static_cast<size_t>(ty * tw + tx)];
    }
  }
}

}  // namespace

CorpusPicture cutCopiesPicture(int index, std::mt19937& rng) {
  const int module = 2 + index % 7;
  // Pages and tiled screens at full size, and tiled small root windows.
  const int layout = index % 3;
  static constexpr std::array<std::array<int64_t, 2>, 4> kScreens = {
      {{1920, 1080}, {2560, 1440}, {800, 600}, {1024, 768}}};
  const auto& screen = kScreens[static_cast<size_t>((layout == 2 ? 2 : 0) + (index / 3) % 2)];
  CorpusPicture out{screenPage(screen[0], screen[1], static_cast<uint32_t>(rng())), enrolmentLink(rng)};
  const Symbol sym = encode(out.payload, 0, QR_ECLEVEL_M);
  if (layout == 0) {
    scrolledPage(out, *sym, module, rng);
  } else {
    tiledRoot(out, *sym, module, rng);
  }
  return out;
}

}  // namespace morvath::qr::testing
