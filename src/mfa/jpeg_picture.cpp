/*
 * Decodes JPEG bytes with TurboJPEG into packed RGB and hands that to toGrey. The header is read
 * first, so that the size can be checked before the pixel buffer is allocated; failures come back
 * as Input errors.
 */
#include <turbojpeg.h>

#include <memory>
#include <vector>

#include "core/strprintf.hpp"
#include "mfa/picture.hpp"

namespace morvath::mfa {
namespace {

struct TurboJpegCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegCloser>;

}  // namespace

Result<GreyImage> decodeJpeg(std::span<const uint8_t> bytes) {
  // Owned from here on, so each return below destroys the handle.
  const TurboJpeg decoder(tjInitDecompress());
  if (!decoder) return errorOf(Error::Kind::Input, "cannot start the JPEG decoder");
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                          &height, &subsampling, &colourspace) != 0)
    return errorOf(Error::Kind::Input,
                   strprintf("not a readable JPEG picture: %s", tjGetErrorStr2(decoder.get())));
  // Multiplied in 64 bits, as the product of two ints could overflow before the comparison.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels)
    return errorOf(Error::Kind::Input, strprintf("JPEG picture of %dx%d pixels is too large", width, height));
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  // Warnings (a truncated tail, say) still leave a usable picture; errors do not.
  if (tjDecompress2(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), rgb.data(), width,
                    width * 3, height, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0 &&
      tjGetErrorCode(decoder.get()) == TJERR_FATAL)
    return errorOf(Error::Kind::Input, strprintf("damaged JPEG picture: %s", tjGetErrorStr2(decoder.get())));

  // TJPF_RGB stores red first, and with msbFirst false the first byte is the lowest, hence red's
  // mask 0x0000ff. Rows are unpadded, width * 3 bytes each.
  const PixelRows rows{rgb, width * 3, width, height, PixelFormat{24, false, 0x0000ff, 0x00ff00, 0xff0000}};
  return toGrey(rows);
}

}  // namespace morvath::mfa
