/*
 * Captures every display as a grey image and runs a recognizer passed in by the caller over a set
 * of images, pooling the codes found.
 */
#include "mfa/mfaQRcodes.hpp"

#include "mfa/x11screens.hpp"

namespace morvath::mfa {

GreyImagesResult grabScreen() {
  X11Screens screens;
  GreyImagesResult result;
  for (int i = 0; i < screens.displayCount(); ++i) {
    GreyImageResult grey = screens.captureGrey(screens.displayBounds(i));
    // One failed display discards the images already taken.
    if (!grey.error.empty()) return {{}, std::move(grey.error)};
    result.images.push_back(std::move(grey.image));
  }
  return result;
}

QrCodesResult recognizeInlineQR(std::span<const GreyImage> images, const QrRecognizer& recognise) {
  QrCodesResult result;
  bool anySucceeded = false;
  std::string lastError;
  for (const GreyImage& image : images) {
    QrCodesResult found = recognise(image);
    if (!found.error.empty()) {
      lastError = std::move(found.error);
      continue;
    }
    anySucceeded = true;
    for (auto& code : found.codes) result.codes.push_back(std::move(code));
  }
  // An image read without error counts as success even with no codes; otherwise the last error is
  // reported.
  if (!anySucceeded && !images.empty()) result.error = std::move(lastError);
  return result;
}

}  // namespace morvath::mfa
