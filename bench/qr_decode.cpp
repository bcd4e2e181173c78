// Decoding time of sampled symbols (cell bitmaps), without any image work:
//   bench_qr_decode [FILE...]   (default: the decode fuzz seed corpus)
// Each file is a size byte followed by the module bits. Prints the median
// CPU time per decode in microseconds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qr/qr_code.hpp"

namespace {

using morvath::qr::QrCode;

bool load(const std::filesystem::path& path, QrCode& code) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return false;
  code.size = static_cast<unsigned char>(bytes[0]);
  std::memcpy(code.cellBitmap.data(), bytes.data() + 1, std::min(bytes.size() - 1, code.cellBitmap.size()));
  return true;
}

// CPU time of this thread: the build machines are shared, wall time is not ours.
double cpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double medianMicros(const QrCode& code) {
  constexpr int kRounds = 15;
  constexpr int kPerRound = 200;
  std::vector<double> times;
  for (int r = 0; r < kRounds; ++r) {
    const double start = cpuMicros();
    for (int i = 0; i < kPerRound; ++i) {
      morvath::qr::QrData data;
      morvath::qr::decode(code, data);
    }
    times.push_back((cpuMicros() - start) / kPerRound);
  }
  std::nth_element(times.begin(), times.begin() + kRounds / 2, times.end());
  return times[kRounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files(argv + 1, argv + argc);
  if (files.empty()) {
    const auto corpus = std::filesystem::path(MORVATH_SOURCE_DIR) / "fuzz/corpus/decode";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  }
  std::printf("%-24s %7s %12s\n", "symbol", "version", "median us");
  for (const auto& file : files) {
    QrCode code;
    if (!load(file, code)) continue;
    morvath::qr::QrData data;
    const auto error = morvath::qr::decode(code, data);
    if (error != morvath::qr::QrError::None) {
      std::printf("%-24s %s\n", file.filename().c_str(),
                  std::string(morvath::qr::errorMessage(error)).c_str());
      continue;
    }
    std::printf("%-24s %7d %12.1f\n", file.filename().c_str(), data.version, medianMicros(code));
  }
}
