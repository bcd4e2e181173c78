#include "png_image.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace morvath::qrscan {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

class pngReader {
 public:
  pngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~pngReader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  pngReader(const pngReader&) = delete;
  pngReader& operator=(const pngReader&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// libpng reports errors by longjmp: nothing with a destructor lives between
// the setjmp and the libpng calls, the buffers belong to the caller.
bool readHeader(const pngReader& r, FILE* file, png_uint_32& w, png_uint_32& h, bool& grey) {
  if (setjmp(png_jmpbuf(r.png())) != 0) return false;
  png_init_io(r.png(), file);
  png_read_info(r.png(), r.info());
  w = png_get_image_width(r.png(), r.info());
  h = png_get_image_height(r.png(), r.info());
  const int type = png_get_color_type(r.png(), r.info());
  const int depth = png_get_bit_depth(r.png(), r.info());
  grey = type == PNG_COLOR_TYPE_GRAY && depth == 8 && !png_get_valid(r.png(), r.info(), PNG_INFO_tRNS);
  if (!grey) {
    // Everything else as 8-bit RGBA.
    png_set_expand(r.png());
    png_set_strip_16(r.png());
    png_set_gray_to_rgb(r.png());
    png_set_add_alpha(r.png(), 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(r.png());
  png_read_update_info(r.png(), r.info());
  return true;
}

bool readRows(const pngReader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png())) != 0) return false;
  png_read_image(r.png(), rows);
  png_read_end(r.png(), nullptr);
  return true;
}

}  // namespace

qr::Image PngImage::view() const { return grey ? qr::greyImage(pixels, w, h) : qr::rgbaImage(pixels, w, h); }

bool readPng(const std::string& path, PngImage& image, std::string& error) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open file";
    return false;
  }
  pngReader reader;
  if (reader.png() == nullptr || reader.info() == nullptr) {
    error = "out of memory";
    return false;
  }
  png_uint_32 w = 0;
  png_uint_32 h = 0;
  bool grey = false;
  if (!readHeader(reader, file.get(), w, h, grey)) {
    error = "not a readable PNG file";
    return false;
  }
  image.w = w;
  image.h = h;
  image.grey = grey;
  const int64_t channels = grey ? 1 : 4;
  image.pixels.assign(static_cast<size_t>(image.w * image.h * channels), 0);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.pixels.data() + y * image.w * channels;
  if (!readRows(reader, rows.data())) {
    error = "damaged PNG file";
    return false;
  }
  return true;
}

}  // namespace morvath::qrscan
