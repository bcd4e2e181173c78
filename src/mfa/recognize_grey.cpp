/*
 * Runs the QR recognizer over a grey image and translates its outcome into a Result: the codes on
 * success, otherwise an Input error with the recognizer's message and a textual code.
 */
#include "mfa/recognize_grey.hpp"

#include "qr/recognition.hpp"

namespace morvath::mfa {

namespace {

std::string_view kindName(qr::QrError error) {
  switch (error) {
    case qr::QrError::None:
      return "None";
    case qr::QrError::NoQrCode:
      return "NoQrCode";
    case qr::QrError::InvalidGridSize:
      return "InvalidGridSize";
    case qr::QrError::InvalidVersion:
      return "InvalidVersion";
    case qr::QrError::FormatEcc:
      return "FormatEcc";
    case qr::QrError::DataEcc:
      return "DataEcc";
    case qr::QrError::DataOverflow:
      return "DataOverflow";
    case qr::QrError::DataUnderflow:
      return "DataUnderflow";
  }
  // Reached only by a value outside the enumerators listed above.
  return "Unknown";
}

}  // namespace

Result<std::vector<qr::QrData>> recognizeGrey(const GreyImage& image) {
  std::vector<qr::QrData> codes;
  const qr::QrError error = qr::recognize(qr::greyImage(image.pixels, image.width, image.height), codes);
  // On any other outcome, codes already collected are dropped.
  if (error == qr::QrError::None) return codes;
  Error failure = errorOf(Error::Kind::Input, std::string(qr::errorMessage(error)));
  // Gives callers a name to test besides the readable message.
  failure.code = kindName(error);
  return failure;
}

}  // namespace morvath::mfa
