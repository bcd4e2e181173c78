#include "core/interruption.hpp"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <string>

namespace morvath {
namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t noted = 0;

void onInterruption(int signal) {
  if (noted != 0) {
    // Asked twice: whatever the run is stuck in, it ends now (cores are off).
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  noted = signal;
}

}  // namespace

void watchInterruptions() {
  struct sigaction action {};
  action.sa_handler = onInterruption;
  sigemptyset(&action.sa_mask);
  for (const int signal : kInterruptions) sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a wait in a system call returns, and its caller looks.
  action.sa_flags = 0;
  for (const int signal : kInterruptions) {
    struct sigaction current {};
    // A signal ignored by whoever started us (nohup, a shell's background
    // job) stays ignored.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int interruption() { return noted; }

void noteInterruption(int signal) {
  if (noted == 0) noted = signal;
}

bool sleepUnlessInterrupted(std::chrono::milliseconds pause) {
  // In short slices: a signal that lands just before a slice begins delays
  // the end by one slice at most.
  constexpr std::chrono::milliseconds kSlice{100};
  const auto until = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); noted == 0 && now < until;
       now = std::chrono::steady_clock::now()) {
    const auto slice = std::min<std::chrono::nanoseconds>(until - now, kSlice);
    const timespec length{0, static_cast<long>(slice.count())};
    ::nanosleep(&length, nullptr);
  }
  return noted == 0;
}

std::string signalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace morvath
