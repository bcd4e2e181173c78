#include <dlfcn.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/strprintf.hpp"
#include "mfa/picture.hpp"

namespace morvath::mfa {
namespace {

// libpng is loaded when a PNG picture is first read, not when the program
// starts: only --qrfile and --qrclipboard need it, and every other command
// starts faster and runs where it is not installed.
// The library the header belongs to, by its run-time name.
#define MORVATH_LIBPNG "libpng16.so.16"
static_assert(PNG_LIBPNG_VER_SONUM == 16 && PNG_LIBPNG_VER_MAJOR == 1 && PNG_LIBPNG_VER_MINOR == 6);

struct LibPng {
  decltype(&png_image_begin_read_from_memory) beginReadFromMemory = nullptr;
  decltype(&png_image_finish_read) finishRead = nullptr;
  decltype(&png_image_free) free = nullptr;
};

struct CloseLibrary {
  void operator()(void* handle) const { ::dlclose(handle); }
};

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Null when the library or one of its functions is missing.
const LibPng* libPng() {
  static const std::unique_ptr<void, CloseLibrary> library(::dlopen(MORVATH_LIBPNG, RTLD_NOW | RTLD_LOCAL));
  static const LibPng functions = [] {
    LibPng bound;
    if (!library || !bind(library.get(), "png_image_begin_read_from_memory", bound.beginReadFromMemory) ||
        !bind(library.get(), "png_image_finish_read", bound.finishRead) ||
        !bind(library.get(), "png_image_free", bound.free))
      return LibPng{};
    return bound;
  }();
  return functions.free ? &functions : nullptr;
}

// The simplified libpng reader, freed on every path.
class PngImage {
 public:
  explicit PngImage(const LibPng& png) : png_(png) {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_.free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image* get() { return &image_; }

 private:
  const LibPng& png_;
  png_image image_;
};

}  // namespace

Result<GreyImage> decodePng(std::span<const uint8_t> bytes) {
  const LibPng* library = libPng();
  if (!library)
    return errorOf(Error::Kind::Input,
                   "PNG pictures cannot be read here: " MORVATH_LIBPNG " is not installed");
  PngImage png(*library);
  if (library->beginReadFromMemory(png.get(), bytes.data(), bytes.size()) == 0)
    return errorOf(Error::Kind::Input, strprintf("not a readable PNG picture: %s", png.get()->message));
  const png_uint_32 width = png.get()->width;
  const png_uint_32 height = png.get()->height;
  if (width == 0 || height == 0 || int64_t{width} * height > kMaxPicturePixels)
    return errorOf(Error::Kind::Input, strprintf("PNG picture of %ux%u pixels is too large", width, height));
  png.get()->format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  const png_color white{255, 255, 255};
  if (library->finishRead(png.get(), &white, rgb.data(), 0, nullptr) == 0)
    return errorOf(Error::Kind::Input, strprintf("damaged PNG picture: %s", png.get()->message));

  const PixelRows rows{rgb, static_cast<int>(width * 3), static_cast<int>(width), static_cast<int>(height),
                       PixelFormat{24, false, 0x0000ff, 0x00ff00, 0xff0000}};
  return toGrey(rows);
}

}  // namespace morvath::mfa
