#pragma once

#include <span>
#include <string>
#include <vector>

#include "mfa/grey.hpp"
#include "mfa/recognize_grey.hpp"

// The hand-over from the X11 screens to the QR recognizer.
namespace morvath::mfa {

// One grey image per active display, in display order; none when no X display
// can be reached. Nothing is written to disk.
Result<std::vector<GreyImage>> grabScreen();

// Recognizes every image in turn. The codes of all images that succeeded, in
// image order; the last error only when every image failed; nothing and no
// error for no images.
Result<std::vector<qr::QrData>> recognizeScreenQr(std::span<const GreyImage> images,
                                                  const QrRecognizer& recognize = recognizeGrey);

}  // namespace morvath::mfa
