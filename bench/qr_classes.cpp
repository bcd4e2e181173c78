// Decode rates of morvath, ZXing-C++ (trying harder) and ZBar on the same
// pictures, one class per condition (blur, JPEG, rotation, ...; see the
// corpus of the qr tests). A picture counts as decoded when the decoder
// returns its payload; any other payload it returns is a false positive,
// counted per decoder in the last three columns.
//   bench_qr_classes [PICTURES [CLASS [morvath]]]
// PICTURES per class (default 40); with CLASS only the classes whose name
// contains it ("" for all); with morvath only morvath runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.hpp"
#include "qr_peers.hpp"

namespace {

using morvath::bench::Picture;
namespace testing = morvath::qr::testing;

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const std::string only = argc > 2 ? argv[2] : "";
  // With a third argument "morvath", the peers are skipped (for quick runs).
  const bool ourOnly = argc > 3 && std::string(argv[3]) == "morvath";
  std::printf("%-18s %5s %9s %9s %9s   %s\n", "class", "n", "morvath", "zxing", "zbar", "false positives");
  for (const testing::Condition condition : testing::kConditions) {
    const std::string name = testing::conditionName(condition);
    if (name.find(only) == std::string::npos) continue;
    int hits[3] = {0, 0, 0};
    int wrong[3] = {0, 0, 0};
    std::string missed;
    for (int i = 0; i < pictures; ++i) {
      testing::CorpusPicture c = testing::corpusPicture(condition, i);
      const Picture p{name, c.canvas.w, c.canvas.h, false, std::move(c.canvas.grey), c.payload};
      const std::vector<std::string> none;
      const std::vector<std::string> found[3] = {morvath::bench::decodeMorvath(p),
                                                 ourOnly ? none : morvath::bench::decodeZxing(p),
                                                 ourOnly ? none : morvath::bench::decodeZbar(p)};
      for (int d = 0; d < 3; ++d) {
        const bool hit = p.payload.empty()
                             ? !found[d].empty()
                             : std::find(found[d].begin(), found[d].end(), p.payload) != found[d].end();
        hits[d] += hit ? 1 : 0;
        wrong[d] += std::any_of(found[d].begin(), found[d].end(),
                                [&](const std::string& s) { return s != p.payload; })
                        ? 1
                        : 0;
        if (d == 0 && hit == p.payload.empty()) missed += " " + std::to_string(i);
      }
    }
    // Rates of decoded pictures; for the class without codes, false positives.
    std::printf("%-18s %5d %8.0f%% %8.0f%% %8.0f%%   %d / %d / %d\n", name.c_str(), pictures,
                100.0 * hits[0] / pictures, 100.0 * hits[1] / pictures, 100.0 * hits[2] / pictures, wrong[0],
                wrong[1], wrong[2]);
    // The pictures morvath gets wrong, for a closer look (corpusPicture index).
    if (!missed.empty()) std::fprintf(stderr, "  morvath wrong on:%s\n", missed.c_str());
  }
  return 0;
}
