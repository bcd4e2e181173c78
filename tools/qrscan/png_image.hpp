#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qr/image.hpp"

namespace morvath::qrscan {

// A decoded PNG file: 8-bit grey files stay grey, everything else becomes RGBA.
struct PngImage {
  int64_t w = 0;
  int64_t h = 0;
  bool grey = false;
  std::vector<uint8_t> pixels;
  qr::Image view() const;
};

// Reads the file; on failure returns false and sets `error`.
bool readPng(const std::string& path, PngImage& image, std::string& error);

}  // namespace morvath::qrscan
