#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfa/grey.hpp"
#include "mfa/recognize_grey.hpp"
#include "support/error_text.hpp"

namespace morvath::mfa {

// The payloads the recognizer reads in a picture; a picture that could not be
// made fails the test that asked.
inline std::vector<std::string> payloads(const Result<GreyImage>& picture) {
  std::vector<std::string> found;
  if (!picture) {
    ADD_FAILURE() << errorText(picture);
    return found;
  }
  const Result<std::vector<qr::QrData>> codes = recognizeGrey(picture.value());
  if (codes) {
    for (const auto& code : codes.value()) found.push_back(code.payload);
  }
  return found;
}

}  // namespace morvath::mfa
