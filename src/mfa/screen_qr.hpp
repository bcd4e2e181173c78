#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "mfa/grey.hpp"
#include "qr/types.hpp"

// The hand-over from the X11 screens to the QR recognizer.
namespace morvath::mfa {

struct GreyImagesResult {
  std::vector<GreyImage> images;
  std::string error;  // empty on success
};

struct QrCodesResult {
  std::vector<qr::QrData> codes;
  std::string error;  // empty on success
};

// Finds and decodes the QR codes of one grey image (pixel value 0 is dark).
using QrRecognizer = std::function<QrCodesResult(const GreyImage&)>;

// The project's own recognizer behind that signature.
QrCodesResult recognizeGrey(const GreyImage& image);

// One grey image per active display, in display order; none when no X display
// can be reached. Nothing is written to disk.
GreyImagesResult grabScreen();

// Recognizes every image in turn. The codes of all images that succeeded, in
// image order; the last error only when every image failed; nothing and no
// error for no images.
QrCodesResult recognizeScreenQr(std::span<const GreyImage> images,
                                const QrRecognizer& recognize = recognizeGrey);

}  // namespace morvath::mfa
