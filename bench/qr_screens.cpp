// recognize against ZXing-C++ (QR only) and ZBar on screen-like images with
// one enrolment code, 1920x1080 and 3840x2160, grey and RGBA, all in memory.
// Prints the median time per decode and how many of the images each decoded.
//   bench_qr_screens [RUNS [DECODER [PICTURE]]]
// With DECODER (morvath, zxing or zbar) only that one runs, and with PICTURE
// only the pictures whose name contains it, for profiling.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qr_peers.hpp"
#include "test_images.hpp"

namespace {

using namespace morvath::qr;
using morvath::bench::Picture;

// A decoder: the payloads it found in the picture.
using Decoder = std::function<std::vector<std::string>(const Picture&)>;

struct Outcome {
  double medianMs = 0;
  bool decoded = false;
};

Outcome measure(const Decoder& decode, const Picture& p, int runs) {
  std::vector<double> ms;
  bool decoded = true;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = decode(p);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    decoded = decoded && std::find(found.begin(), found.end(), p.payload) != found.end();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], decoded};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string pictureFilter = argc > 3 ? argv[3] : "";
  std::mt19937 rng(42);
  // Several pictures per size and kind: module sizes 2 to 8 at random places.
  struct Size {
    int64_t w, h;
    const char* name;
  };
  std::vector<Picture> pictures;
  for (const Size size : {Size{1920, 1080, "1920x1080"}, Size{3840, 2160, "3840x2160"}}) {
    for (int module = 2; module <= 8; module += 3) {
      const std::string link = testing::enrolmentLink(rng);
      auto sym = testing::encode(link, 0, QR_ECLEVEL_M);
      testing::Canvas page = testing::screenPage(size.w, size.h, static_cast<uint32_t>(rng()));
      const int64_t span = (sym->width + 8) * module;
      const int64_t x = 4 * module + static_cast<int64_t>(rng() % (size.w - span));
      const int64_t y = 4 * module + static_cast<int64_t>(rng() % (size.h - span));
      testing::drawSymbol(page, *sym, x, y, module);
      pictures.push_back({std::string(size.name) + " grey m" + std::to_string(module), page.w, page.h, false,
                          page.grey, link});
      pictures.push_back({std::string(size.name) + " rgba m" + std::to_string(module), page.w, page.h, true,
                          testing::toRgba(page), link});
    }
  }

  const std::pair<const char*, Decoder> decoders[] = {{"morvath", morvath::bench::decodeMorvath},
                                                      {"zxing", morvath::bench::decodeZxing},
                                                      {"zbar", morvath::bench::decodeZbar}};
  std::printf("%-22s %14s %14s %14s %9s %9s\n", "image", "morvath ms", "zxing ms", "zbar ms", "/zxing",
              "/zbar");
  for (const Picture& p : pictures) {
    if (p.name.find(pictureFilter) == std::string::npos) continue;
    Outcome o[3];
    for (int d = 0; d < 3; ++d) {
      if (only.empty() || only == decoders[d].first) o[d] = measure(decoders[d].second, p, runs);
    }
    auto cell = [](const Outcome& x) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%9.2f %s", x.medianMs, x.decoded ? "ok  " : "MISS");
      return std::string(buf);
    };
    std::printf("%-22s %14s %14s %14s %9.2f %9.2f\n", p.name.c_str(), cell(o[0]).c_str(), cell(o[1]).c_str(),
                cell(o[2]).c_str(), o[0].medianMs / o[1].medianMs, o[0].medianMs / o[2].medianMs);
  }
  return 0;
}
