#include <png.h>

#include <cstring>
#include <vector>

#include "core/strprintf.hpp"
#include "mfa/picture.hpp"

namespace morvath::mfa {
namespace {

// The simplified libpng reader, freed on every path.
class PngImage {
 public:
  PngImage() {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image* get() { return &image_; }

 private:
  png_image image_;
};

}  // namespace

PictureResult decodePng(std::span<const uint8_t> bytes) {
  PngImage png;
  if (png_image_begin_read_from_memory(png.get(), bytes.data(), bytes.size()) == 0)
    return {{}, strprintf("not a readable PNG picture: %s", png.get()->message)};
  const png_uint_32 width = png.get()->width;
  const png_uint_32 height = png.get()->height;
  if (width == 0 || height == 0 || int64_t{width} * height > kMaxPicturePixels)
    return {{}, strprintf("PNG picture of %ux%u pixels is too large", width, height)};
  png.get()->format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  const png_color white{255, 255, 255};
  if (png_image_finish_read(png.get(), &white, rgb.data(), 0, nullptr) == 0)
    return {{}, strprintf("damaged PNG picture: %s", png.get()->message)};

  const PixelRows rows{rgb, static_cast<int>(width * 3), static_cast<int>(width), static_cast<int>(height),
                       PixelFormat{24, false, 0x0000ff, 0x00ff00, 0xff0000}};
  return {toGrey(rows), {}};
}

}  // namespace morvath::mfa
