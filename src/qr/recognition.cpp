#include "qr/recognition.hpp"

#include <memory>

#include "qr/stages.hpp"

namespace morvath::qr {

namespace {

// Whether every pixel of the bounds lies inside the view's bytes.
bool coversBounds(const Image& image, int64_t w, int64_t h, int64_t bytesPerPixel) {
  if (image.Stride < w * bytesPerPixel) return false;
  const auto needed = static_cast<uint64_t>((h - 1) * image.Stride + w * bytesPerPixel);
  return image.Pix.size() >= needed;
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
  auto q = std::make_unique<recognizer>(w, h);
  q->regionCount = 2;
  thresholdImage(*q, image);
  findGrids(*q);
  for (int i = 0; i < q->gridCount; ++i) {
    QRData data;
    if (decodeGrid(*q, i, data) == QrError::None) codes.push_back(std::move(data));
  }
  return codes.empty() ? QrError::NoQrCode : QrError::None;
}

}  // namespace morvath::qr
