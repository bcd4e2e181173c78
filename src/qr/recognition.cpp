#include "qr/recognition.hpp"

#include <memory>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Whether every pixel of the bounds lies inside the view's bytes.
bool coversBounds(const Image& image, int64_t w, int64_t h, int64_t bytesPerPixel) {
  if (image.stride < w * bytesPerPixel) return false;
  const auto needed = static_cast<uint64_t>((h - 1) * image.stride + w * bytesPerPixel);
  return image.pix.size() >= needed;
}

}  // namespace

QrError recognize(const Image& image, std::vector<QrData>& codes) {
  codes.clear();
  const int64_t w = image.bounds.max.x - image.bounds.min.x;
  const int64_t h = image.bounds.max.y - image.bounds.min.y;
  if (w <= 0 || h <= 0) return QrError::NoQrCode;
  switch (image.kind) {
    case ImageKind::Grey:
      if (!coversBounds(image, w, h, 1)) return QrError::NoQrCode;
      break;
    case ImageKind::Rgba:
      if (!coversBounds(image, w, h, 4)) return QrError::NoQrCode;
      break;
    case ImageKind::Other:
      if (!image.at) return QrError::NoQrCode;
      break;
  }
  // The stages work on the record directly: each row is converted as setPixel
  // would have stored it and binarised at once, then the rows are scanned.
  // Light symbols on dark ground are looked for only when no dark one decodes.
  for (const bool inverted : {false, true}) {
    auto q = std::make_unique<RecognizerState>(w, h);
    q->regionCount = 2;
    thresholdImage(*q, image, inverted);
    findGrids(*q);
    for (int i = 0; i < q->gridCount; ++i) {
      QrData data;
      if (decodeGrid(*q, i, data) == QrError::None) codes.push_back(std::move(data));
    }
    if (!codes.empty()) return QrError::None;
  }
  return QrError::NoQrCode;
}

}  // namespace morvath::qr
