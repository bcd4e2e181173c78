#include "pixel_dump.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace morvath::qrscan {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Owns the libpng write and info structures.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// libpng reports errors by longjmp; kept in a function of its own with no
// objects that need destructors between the setjmp and the calls.
bool writeRows(const PngWriter& writer, FILE* file, png_bytepp rows, uint32_t w, uint32_t h) {
  if (setjmp(png_jmpbuf(writer.png())) != 0) return false;
  png_init_io(writer.png(), file);
  png_set_IHDR(writer.png(), writer.info(), w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png(), writer.info());
  png_write_image(writer.png(), rows);
  png_write_end(writer.png(), nullptr);
  return true;
}

}  // namespace

void dumpPixels(const qr::Recognizer& recognizer, int64_t w, int64_t h) {
  // Light pixels white; dark and labelled ones keep their class as grey level.
  const std::span<const uint8_t> pixels = recognizer.pixels();
  std::vector<uint8_t> grey(pixels.size());
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = pixels[i] != 0 ? pixels[i] : 255;
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int64_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = grey.data() + y * w;

  char name[96];
  std::snprintf(name, sizeof name, "%d_%lldx%lld-dump.png", recognizer.count(), static_cast<long long>(w),
                static_cast<long long>(h));
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::unique_ptr<FILE, FileCloser> file(::fdopen(fd, "wb"));
  if (!file) {
    ::close(fd);
    return;
  }
  PngWriter writer;
  if (writer.png() == nullptr || writer.info() == nullptr) return;
  // Errors are deliberately ignored: the dump is a debugging aid.
  (void)writeRows(writer, file.get(), rows.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

}  // namespace morvath::qrscan
