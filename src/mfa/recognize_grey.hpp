#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mfa/grey.hpp"
#include "qr/types.hpp"

// The recognizer the screen capture hands its grey images to.
namespace morvath::mfa {

struct QrCodesResult {
  std::vector<qr::QrData> codes;
  std::string error;  // empty on success
};

// Finds and decodes the QR codes of one grey image (pixel value 0 is dark).
using QrRecognizer = std::function<QrCodesResult(const GreyImage&)>;

// The project's own recognizer behind that signature.
QrCodesResult recognizeGrey(const GreyImage& image);

}  // namespace morvath::mfa
