#include "qr/recognition.hpp"

#include <memory>

#include "qr/gray_converter.hpp"
#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Whether every pixel of the bounds lies inside the view's bytes.
bool coversBounds(const Image& image, int64_t w, int64_t h, int64_t bytesPerPixel) {
  if (image.Stride < w * bytesPerPixel) return false;
  const auto needed = static_cast<uint64_t>((h - 1) * image.Stride + w * bytesPerPixel);
  return image.Pix.size() >= needed;
}

// Row sources for thresholdRows: each writes one row of grey levels exactly as
// SetPixel would have received them.
struct rowContext {
  const Image* image;
  int64_t w;
  grayConverter convert;
};

const uint8_t* sourceRow(const rowContext& ctx, int64_t y) {
  return ctx.image->Pix.data() + y * ctx.image->Stride;
}

// Grey images keep only pure black as dark: everything else becomes white.
void grayRow(void* user, int64_t y, uint8_t* row) {
  const auto& ctx = *static_cast<const rowContext*>(user);
  const uint8_t* src = sourceRow(ctx, y);
  for (int64_t x = 0; x < ctx.w; ++x) row[x] = src[x] != 0 ? 255 : 0;
}

void rgbaRow(void* user, int64_t y, uint8_t* row) {
  const auto& ctx = *static_cast<const rowContext*>(user);
  const uint8_t* src = sourceRow(ctx, y);
  // Screens repeat colours along a row: remember the last conversion.
  uint32_t lastColour = 0;
  uint8_t lastGrey = ctx.convert(0, 0, 0);
  for (int64_t x = 0; x < ctx.w; ++x, src += 4) {
    const uint32_t colour = src[0] | (src[1] << 8) | (src[2] << 16);
    if (colour != lastColour) {
      lastColour = colour;
      lastGrey = ctx.convert(src[0], src[1], src[2]);
    }
    row[x] = lastGrey;
  }
}

// Any other image: its colours as 8-bit alpha-premultiplied channels.
void colourRow(void* user, int64_t y, uint8_t* row) {
  const auto& ctx = *static_cast<const rowContext*>(user);
  const Image& image = *ctx.image;
  for (int64_t x = 0; x < ctx.w; ++x) {
    const Colour c = image.At(x + image.Bounds.Min.X, y + image.Bounds.Min.Y);
    row[x] = ctx.convert(static_cast<uint8_t>(c.R >> 8), static_cast<uint8_t>(c.G >> 8),
                         static_cast<uint8_t>(c.B >> 8));
  }
}

}  // namespace

QrError Recognize(const Image& image, std::vector<QRData>& codes) {
  codes.clear();
  const int64_t w = image.Bounds.Max.X - image.Bounds.Min.X;
  const int64_t h = image.Bounds.Max.Y - image.Bounds.Min.Y;
  if (w <= 0 || h <= 0) return QrError::NoQrCode;
  switch (image.Kind) {
    case ImageKind::Gray:
      if (!coversBounds(image, w, h, 1)) return QrError::NoQrCode;
      break;
    case ImageKind::RGBA:
      if (!coversBounds(image, w, h, 4)) return QrError::NoQrCode;
      break;
    case ImageKind::Other:
      if (!image.At) return QrError::NoQrCode;
      break;
  }
  // The stages work on the record directly: each row is converted as SetPixel
  // would have stored it and binarised at once, then the rows are scanned.
  auto q = std::make_unique<recognizer>(w, h, false);
  q->regionCount = 2;
  rowContext ctx{&image, w, {}};
  const rowSource source = image.Kind == ImageKind::Gray   ? grayRow
                           : image.Kind == ImageKind::RGBA ? rgbaRow
                                                           : colourRow;
  thresholdRows(*q, source, &ctx);
  findGrids(*q);
  for (int i = 0; i < q->gridCount; ++i) {
    QRData data;
    if (decodeGrid(*q, i, data) == QrError::None) codes.push_back(std::move(data));
  }
  return codes.empty() ? QrError::NoQrCode : QrError::None;
}

}  // namespace morvath::qr
