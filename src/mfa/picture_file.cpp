/*
 * Reads a file or standard input into memory under a size limit, then passes the bytes to
 * decodePicture. Errors from either stage are given the name of the source.
 */
#include "mfa/picture_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The whole stream, or why not.
std::string readAll(FILE* file, std::string& bytes) {
  char buffer[65536];
  while (true) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    // Checked before appending, so bytes never grows past the limit; exactly 64 MiB still passes.
    if (bytes.size() + n > kMaxPictureFileBytes)
      return strprintf("larger than %zu MiB", kMaxPictureFileBytes >> 20);
    bytes.append(buffer, n);
    // A short read means end of file or an error, which ferror tells apart below.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

Result<GreyImage> readPictureFile(const std::string& path) {
  std::string bytes;
  std::string error;
  const std::string shown = path == "-" ? "standard input" : path;
  // stdin is used without the closing owner, so it stays open afterwards.
  if (path == "-") {
    error = readAll(stdin, bytes);
  } else {
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
      return errorOf(Error::Kind::Input,
                     strprintf("cannot open %s: %s", shown.c_str(), std::strerror(errno)));
    error = readAll(file.get(), bytes);
  }
  if (!error.empty())
    return errorOf(Error::Kind::Input, strprintf("cannot read %s: %s", shown.c_str(), error.c_str()));
  Result<GreyImage> picture = decodePicture(bytes);
  if (!picture) return prefixed(shown + ": ", picture.error());
  return picture;
}

}  // namespace morvath::mfa
