// Decode rates of morvath, ZXing-C++ (trying harder) and ZBar on the same
// pictures, one class per condition (blur, JPEG, rotation, ...; see the
// corpus of the qr tests). A code counts as read when the decoder returns
// its payload; a picture with any other payload is a false positive, counted
// per decoder. The median CPU time per picture of morvath and ZXing, their
// ratio, morvath's slowest picture per megapixel and how many of its
// pictures took over 50 ms per megapixel close each line (each picture's
// own time over its own size, however small the picture).
//   bench_qr_classes [PICTURES [CLASS [morvath|all [REPEATS]]]]
// PICTURES per class (default 40); with CLASS only the classes whose name
// contains it ("" for all); with morvath only morvath runs. With REPEATS
// each decoder reads each picture that many times and its least time counts:
// on a busy machine the least is the one least disturbed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "qr_peers.hpp"

namespace {

using morvath::bench::Picture;
namespace testing = morvath::qr::testing;

// CPU time of this thread: the machine is shared, wall time is not ours.
double cpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const std::string only = argc > 2 ? argv[2] : "";
  // With a third argument "morvath", the peers are skipped (for quick runs).
  const bool ourOnly = argc > 3 && std::string(argv[3]) == "morvath";
  const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  // The least CPU time of `repeats` runs of `decode`, whose last result it keeps.
  const auto timed = [repeats](std::vector<std::string>& out, const auto& decode) {
    double least = 1e300;
    for (int r = 0; r < repeats; ++r) {
      const double cpu = cpuMillis();
      out = decode();
      least = std::min(least, cpuMillis() - cpu);
    }
    return least;
  };
  std::printf("%-16s %5s %8s %6s %6s   %-12s %9s %9s %7s %9s %6s\n", "class", "codes", "morvath", "zxing",
              "zbar", "false pos.", "ms ours", "ms zxing", "ratio", "ms/MP max", ">50/MP");
  for (const testing::Condition condition : testing::kConditions) {
    const std::string name = testing::conditionName(condition);
    if (name.find(only) == std::string::npos) continue;
    int codes = 0;
    int hits[3] = {0, 0, 0};
    int wrong[3] = {0, 0, 0};
    std::vector<double> times[2];
    double worstPerMegapixel = 0;
    int overFifty = 0;
    int slowest = 0;
    std::string missed;
    for (int i = 0; i < pictures; ++i) {
      testing::CorpusPicture c = testing::corpusPicture(condition, i);
      std::vector<std::string> expected;
      for (const std::string* s : {&c.payload, &c.second}) {
        if (!s->empty()) expected.push_back(*s);
      }
      const Picture p{name, c.canvas.w, c.canvas.h, false, std::move(c.canvas.grey), c.payload};
      // ZXing reads every code of a picture only when asked for all of them.
      const bool several = expected.size() > 1;
      std::vector<std::string> found[3];
      times[0].push_back(timed(found[0], [&] { return morvath::bench::decodeMorvath(p); }));
      if (!ourOnly) {
        times[1].push_back(timed(found[1], [&] {
          return several ? morvath::bench::decodeZxingAll(p) : morvath::bench::decodeZxing(p);
        }));
        found[2] = morvath::bench::decodeZbar(p);
      }
      const double megapixels = static_cast<double>(p.w * p.h) / 1e6;
      if (times[0].back() / megapixels > 50) ++overFifty;
      if (times[0].back() / megapixels > worstPerMegapixel) {
        worstPerMegapixel = times[0].back() / megapixels;
        slowest = i;
      }
      codes += expected.empty() ? 1 : static_cast<int>(expected.size());
      for (int d = 0; d < 3; ++d) {
        const auto has = [&](const std::string& s) {
          return std::find(found[d].begin(), found[d].end(), s) != found[d].end();
        };
        int read = expected.empty() && !found[d].empty() ? 1 : 0;
        for (const std::string& s : expected) read += has(s) ? 1 : 0;
        hits[d] += read;
        wrong[d] += std::any_of(found[d].begin(), found[d].end(),
                                [&](const std::string& s) {
                                  return std::find(expected.begin(), expected.end(), s) == expected.end();
                                })
                        ? 1
                        : 0;
        const int wanted = expected.empty() ? 0 : static_cast<int>(expected.size());
        if (d == 0 && read != wanted) missed += " " + std::to_string(i);
      }
    }
    // Codes read (for the class without codes, pictures with any result),
    // then the pictures with a wrong payload, then median CPU times.
    const double ours = median(times[0]);
    const double theirs = times[1].empty() ? 0 : median(times[1]);
    std::printf("%-16s %5d %8d %6d %6d   %2d / %d / %-4d %9.2f %9.2f %7.2f %9.1f %6d\n", name.c_str(), codes,
                hits[0], hits[1], hits[2], wrong[0], wrong[1], wrong[2], ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, worstPerMegapixel, overFifty);
    // The pictures morvath gets wrong, for a closer look (corpusPicture index).
    if (!missed.empty()) std::fprintf(stderr, "  morvath wrong on:%s\n", missed.c_str());
    std::fprintf(stderr, "  morvath slowest on: %d\n", slowest);
  }
  return 0;
}
