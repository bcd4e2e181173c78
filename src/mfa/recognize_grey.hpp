#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "mfa/grey.hpp"
#include "qr/types.hpp"

// The recognizer the screen capture hands its grey images to.
namespace morvath::mfa {

// Finds and decodes the QR codes of one grey image (pixel value 0 is dark). A
// failure is an Input error whose code names the recognizer's error kind
// ("NoQrCode", ...) and whose text is its message.
using QrRecognizer = std::function<Result<std::vector<qr::QrData>>(const GreyImage&)>;

// The project's own recognizer behind that signature.
Result<std::vector<qr::QrData>> recognizeGrey(const GreyImage& image);

}  // namespace morvath::mfa
