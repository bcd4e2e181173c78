// qrscan FILE...          prints FILE<TAB>PAYLOAD for every code decoded in each PNG file
// qrscan --time N FILE    prints the median time of N decodes of the loaded image, in ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "png_image.hpp"
#include "qr/recognition.hpp"

namespace {

using morvath::qr::QrData;
using morvath::qr::QrError;

// Printable ASCII as is; other bytes and the backslash as \xHH.
std::string escaped(std::string_view payload) {
  std::string out;
  for (const unsigned char c : payload) {
    if (c >= 0x20 && c <= 0x7e && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: qrscan FILE...\n       qrscan --time N FILE\n");
  return 2;
}

int timeDecodes(int runs, const std::string& path) {
  morvath::qrscan::PngImage image;
  std::string error;
  if (!morvath::qrscan::readPng(path, image, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const morvath::qr::Image view = image.view();
  std::vector<double> ms;
  std::vector<QrData> codes;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    morvath::qr::recognize(view, codes);
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = runs % 2 == 1 ? ms[runs / 2] : (ms[runs / 2 - 1] + ms[runs / 2]) / 2;
  std::printf("%.3f\n", median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::string_view(argv[1]) == "--time") {
    if (argc != 4) return usage();
    const int runs = std::atoi(argv[2]);
    if (runs < 1) return usage();
    return timeDecodes(runs, argv[3]);
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    morvath::qrscan::PngImage image;
    std::string error;
    if (!morvath::qrscan::readPng(path, image, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      status = 1;
      continue;
    }
    std::vector<QrData> codes;
    const QrError err = morvath::qr::recognize(image.view(), codes);
    if (err != QrError::None) {
      const std::string_view message = morvath::qr::errorMessage(err);
      std::fprintf(stderr, "%s: %.*s\n", path.c_str(), static_cast<int>(message.size()), message.data());
    }
    for (const QrData& code : codes) std::printf("%s\t%s\n", path.c_str(), escaped(code.payload).c_str());
  }
  return status;
}
