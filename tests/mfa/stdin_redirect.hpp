#pragma once

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace morvath::mfa {

// Feeds `text` as standard input (then end of input) while the object lives.
class StdinFrom {
 public:
  explicit StdinFrom(std::string_view text) : saved_(dup(0)) {
    int fds[2];
    if (pipe(fds) != 0) return;
    [[maybe_unused]] const auto written = write(fds[1], text.data(), text.size());
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    __fpurge(stdin);
    clearerr(stdin);
  }
  ~StdinFrom() {
    __fpurge(stdin);
    clearerr(stdin);
    dup2(saved_, 0);
    close(saved_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

}  // namespace morvath::mfa
