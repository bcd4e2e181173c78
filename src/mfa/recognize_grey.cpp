#include "mfa/recognize_grey.hpp"

#include "qr/recognition.hpp"

namespace morvath::mfa {

QrCodesResult recognizeGrey(const GreyImage& image) {
  QrCodesResult result;
  const qr::QrError error =
      qr::recognize(qr::greyImage(image.pixels, image.width, image.height), result.codes);
  if (error != qr::QrError::None) return {{}, std::string(qr::errorMessage(error))};
  return result;
}

}  // namespace morvath::mfa
