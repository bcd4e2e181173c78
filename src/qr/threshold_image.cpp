#include <array>
#include <cstring>

#include "qr/byte_runs.hpp"
#include "qr/gray_converter.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Screens hold few distinct colours: each is converted once and remembered,
// in a direct-mapped table where a clash just converts again.
class colourCache {
 public:
  colourCache() { keys_.fill(kEmpty); }
  uint8_t operator()(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t colour = r | (g << 8) | (b << 16);
    const uint32_t slot = (colour * 0x9E3779B1u) >> (32 - kBits);
    if (keys_[slot] != colour) {
      keys_[slot] = colour;
      values_[slot] = convert_(r, g, b);
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 12;
  static constexpr uint32_t kEmpty = 0xffffffff;  // no colour has bits above 23
  grayConverter convert_;
  std::array<uint32_t, 1 << kBits> keys_;
  std::array<uint8_t, 1 << kBits> values_{};
};

// Row sources for thresholdRows: each gives one row of grey levels exactly as
// SetPixel would have received them, as runs.
struct rowContext {
  const Image* image;
  int64_t w;
  colourCache convert;
};

const uint8_t* sourceRow(const rowContext& ctx, int64_t y) {
  return ctx.image->Pix.data() + y * ctx.image->Stride;
}

// Grey images keep only pure black as dark: everything else becomes white.
int64_t grayRuns(void* user, int64_t y, uint8_t* row, greyRun* runs) {
  const auto& ctx = *static_cast<const rowContext*>(user);
  const uint8_t* src = sourceRow(ctx, y);
  int64_t count = 0;
  for (int64_t x = 0; x < ctx.w;) {
    const bool black = src[x] == 0;
    const int64_t end = black ? firstNonZero(src, x + 1, ctx.w) : firstZero(src, x + 1, ctx.w);
    const uint8_t grey = black ? 0 : 255;
    std::memset(row + x, grey, static_cast<size_t>(end - x));
    runs[count++] = greyRun{x, end - x, grey};
    x = end;
  }
  return count;
}

// Screens repeat colours along a row: each colour is converted once per run.
int64_t rgbaRuns(void* user, int64_t y, uint8_t* row, greyRun* runs) {
  auto& ctx = *static_cast<rowContext*>(user);
  const uint8_t* src = sourceRow(ctx, y);
  int64_t count = 0;
  for (int64_t x = 0; x < ctx.w;) {
    uint32_t colour;
    std::memcpy(&colour, src + 4 * x, 4);
    const int64_t end = firstOtherColour(src, x + 1, ctx.w, colour);
    const uint8_t grey = ctx.convert(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
    std::memset(row + x, grey, static_cast<size_t>(end - x));
    if (count > 0 && runs[count - 1].grey == grey) {
      runs[count - 1].length += end - x;
    } else {
      runs[count++] = greyRun{x, end - x, grey};
    }
    x = end;
  }
  return count;
}

// Any other image: its colours as 8-bit alpha-premultiplied channels.
int64_t colourRuns(void* user, int64_t y, uint8_t* row, greyRun* runs) {
  auto& ctx = *static_cast<rowContext*>(user);
  const Image& image = *ctx.image;
  for (int64_t x = 0; x < ctx.w; ++x) {
    const Colour c = image.At(x + image.Bounds.Min.X, y + image.Bounds.Min.Y);
    row[x] = ctx.convert(static_cast<uint8_t>(c.R >> 8), static_cast<uint8_t>(c.G >> 8),
                         static_cast<uint8_t>(c.B >> 8));
  }
  return splitRuns(row, ctx.w, runs);
}

}  // namespace

void thresholdImage(recognizer& q, const Image& image) {
  rowContext ctx{&image, q.w, {}};
  const rowRuns source = image.Kind == ImageKind::Gray   ? grayRuns
                         : image.Kind == ImageKind::RGBA ? rgbaRuns
                                                         : colourRuns;
  thresholdRows(q, source, &ctx);
}

}  // namespace morvath::qr
