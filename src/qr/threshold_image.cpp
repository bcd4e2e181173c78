#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qr/byte_runs.hpp"
#include "qr/luminance_table.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Screens hold few distinct colours: each is converted once and remembered,
// in a direct-mapped table where a clash just converts again.
class ColourCache {
 public:
  ColourCache() { keys_.fill(kEmpty); }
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
  LuminanceTable convert_;
  std::array<uint32_t, 1 << kBits> keys_;
  std::array<uint8_t, 1 << kBits> values_{};
};

// Row sources for thresholdRows: each gives one row of grey levels exactly as
// setPixel would have received them, as runs.
struct RowContext {
  const Image* image;
  int64_t w;
  ColourCache convert;
};

const uint8_t* sourceRow(const RowContext& ctx, int64_t y) {
  return ctx.image->pix.data() + y * ctx.image->stride;
}

// Otherwise grey images are thresholded by their levels, as colour images
// are: codes drawn in grey, blurred, scaled or compressed have no pure black.
int64_t greyRuns(RowContext& ctx, int64_t y, uint8_t* row, GreyRun* runs) {
  std::memcpy(row, sourceRow(ctx, y), static_cast<size_t>(ctx.w));
  return splitRuns(row, ctx.w, runs);
}

// Screens repeat colours along a row: each colour is converted once per run.
int64_t rgbaRuns(RowContext& ctx, int64_t y, uint8_t* row, GreyRun* runs) {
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
      runs[count++] = GreyRun{x, end - x, grey};
    }
    x = end;
  }
  return count;
}

// Any other image: its colours as 8-bit alpha-premultiplied channels.
int64_t colourRuns(RowContext& ctx, int64_t y, uint8_t* row, GreyRun* runs) {
  const Image& image = *ctx.image;
  for (int64_t x = 0; x < ctx.w; ++x) {
    const Colour c = image.at(x + image.bounds.min.x, y + image.bounds.min.y);
    row[x] = ctx.convert(static_cast<uint8_t>(c.r >> 8), static_cast<uint8_t>(c.g >> 8),
                         static_cast<uint8_t>(c.b >> 8));
  }
  return splitRuns(row, ctx.w, runs);
}

}  // namespace

void thresholdImage(RecognizerState& q, const Image& image, bool inverted, const ThresholdRule& rule,
                    const AlsoRule* also) {
  RowContext ctx{&image, q.w, {}};
  const auto source = image.kind == ImageKind::Grey   ? greyRuns
                      : image.kind == ImageKind::Rgba ? rgbaRuns
                                                      : colourRuns;
  if (!inverted) {
    thresholdRows(
        q, [&](int64_t y, uint8_t* row, GreyRun* runs) { return source(ctx, y, row, runs); }, rule, also);
    return;
  }
  thresholdRows(
      q,
      [&](int64_t y, uint8_t* row, GreyRun* runs) {
        const int64_t count = source(ctx, y, row, runs);
        for (int64_t x = 0; x < ctx.w; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
        for (int64_t k = 0; k < count; ++k) runs[k].grey = static_cast<uint8_t>(255 - runs[k].grey);
        return count;
      },
      rule, also);
}

// The fast first look at a grey or RGBA image keeps only pure black as dark.
// On black and white alone the local threshold could only turn black light
// deep inside black areas thousands of pixels across, which hold no code:
// the pixels are classed directly, with no running sums.
void blackPixels(RecognizerState& q, const Image& image) {
  const int64_t w = q.w;
  const bool rgba = image.kind == ImageKind::Rgba;
  for (int64_t y = 0; y < q.h; ++y) {
    const uint8_t* src = image.pix.data() + y * image.stride;
    uint8_t* out = q.pixels.data() + y * w;
    int64_t x = 0;
    if (rgba) {
      // Red, green and blue 0, whatever the alpha.
      for (; x < w; ++x) {
        const uint8_t* p = src + 4 * x;
        out[x] = (p[0] | p[1] | p[2]) == 0 ? kPixelDark : kPixelLight;
      }
      continue;
    }
    // Sixteen bytes a step: compared with zero, the all-ones bytes masked to 1.
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i dark = _mm_set1_epi8(kPixelDark);
    for (; x + 16 <= w; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_cmpeq_epi8(bytes, zero), dark));
    }
#endif
    for (; x < w; ++x) out[x] = src[x] == 0 ? kPixelDark : kPixelLight;
  }
}

}  // namespace morvath::qr
