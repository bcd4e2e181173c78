// Times the screen path of the TOTP secret capture on a 3840x2160 Xvfb screen
// showing one enrolment QR code: connection, capture, grey conversion,
// recognition and secret extraction, each as a median over the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mfa/enrolment_uri.hpp"
#include "mfa/screen_qr.hpp"
#include "mfa/totp_capture.hpp"
#include "mfa/x11screens.hpp"
#include "support/xserver.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace morvath::mfa;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Stages {
  std::vector<double> connect, capture, grey, recognize, extract, total;
};

// One pass of the screen path with each stage timed; false when no secret came out.
bool runOnce(bool sharedMemory, Stages& s) {
  const auto t0 = Clock::now();
  X11Screens screens;
  screens.useSharedMemory(sharedMemory);
  const auto t1 = Clock::now();
  CaptureTimes times;
  std::vector<GreyImage> grey;
  for (int i = 0; i < screens.displayCount(); ++i) {
    morvath::Result<GreyImage> r = screens.captureGrey(screens.displayBounds(i), &times);
    if (!r) return false;
    grey.push_back(std::move(r).value());
  }
  const auto t2 = Clock::now();
  const morvath::Result<std::vector<morvath::qr::QrData>> codes = recognizeScreenQr(grey);
  const auto t3 = Clock::now();
  size_t secrets = 0;
  if (codes) {
    for (const auto& c : codes.value()) secrets += parseEnrolmentUri(c.payload).ok();
  }
  const auto t4 = Clock::now();
  // What the capture spent outside fetching and converting (allocating the
  // grey image, setting up the segment) is counted with the fetch.
  const double captureMs = ms(t2 - t1);
  s.connect.push_back(ms(t1 - t0));
  s.capture.push_back(captureMs - times.convertMs);
  s.grey.push_back(times.convertMs);
  s.recognize.push_back(ms(t3 - t2));
  s.extract.push_back(ms(t4 - t3));
  s.total.push_back(ms(t4 - t0));
  return secrets == 1;
}

void report(const char* title, const Stages& s) {
  const double total = median(s.total);
  std::printf("%s: median %.1f ms over %zu runs\n", title, total, s.total.size());
  const std::pair<const char*, const std::vector<double>*> rows[] = {{"connect", &s.connect},
                                                                     {"capture", &s.capture},
                                                                     {"grey", &s.grey},
                                                                     {"recognize", &s.recognize},
                                                                     {"extract", &s.extract}};
  for (const auto& [name, v] : rows)
    std::printf("  %-10s %8.2f ms  %5.1f%%\n", name, median(*v), 100 * median(*v) / total);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const auto server = morvath::test::XServer::startXvfb(3840, 2160);
  morvath::test::ScopedEnv env("DISPLAY", server->display());
  const std::string payload =
      "otpauth://totp/Amazon%20Web%20Services:root-account-mfa-device@123456789012?secret="
      "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Amazon%20Web%20Services";
  server->paint({{server->makeQr(payload, "000000", 6), 0, 2400, 900}});

  for (const bool shm : {true, false}) {
    Stages stages;
    bool found = true;
    runOnce(shm, stages);  // warm-up
    stages = {};
    for (int i = 0; i < runs; ++i) found = runOnce(shm, stages) && found;
    report(shm ? "3840x2160, shared memory" : "3840x2160, copied over the socket", stages);
    if (!found) std::printf("  (the code was not recognized)\n");
  }
  return 0;
}
