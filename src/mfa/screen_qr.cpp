/*
 * Captures the X displays one by one as grey images and runs a recognizer over a list of such
 * images. A failed capture ends the grab with its error, while a failed recognition only skips
 * that image.
 */
#include "mfa/screen_qr.hpp"

#include <optional>

#include "mfa/x11screens.hpp"

namespace morvath::mfa {

Result<std::vector<GreyImage>> grabScreen() {
  X11Screens screens;
  std::vector<GreyImage> images;
  for (int i = 0; i < screens.displayCount(); ++i) {
    Result<GreyImage> grey = screens.captureGrey(screens.displayBounds(i));
    if (!grey) return grey.error();
    images.push_back(std::move(grey).value());
  }
  return images;
}

Result<std::vector<qr::QrData>> recognizeScreenQr(std::span<const GreyImage> images,
                                                  const QrRecognizer& recognize) {
  std::vector<qr::QrData> codes;
  bool anySucceeded = false;
  std::optional<Error> lastError;
  for (const GreyImage& image : images) {
    Result<std::vector<qr::QrData>> found = recognize(image);
    if (!found) {
      lastError = found.error();
      continue;
    }
    anySucceeded = true;
    for (auto& code : found.value()) codes.push_back(std::move(code));
  }
  // Success without codes still counts: if one image fails and another yields none, the result is
  // an empty list.
  if (!anySucceeded && lastError) return *std::move(lastError);
  return codes;
}

}  // namespace morvath::mfa
