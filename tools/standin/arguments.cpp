/*
 * Walks argv with one cursor, at_, which next() and value() both advance, so a value has to be
 * taken before next() is called again or it would be read as an option. Bad input ends the process
 * through fail() and is not reported to the caller. option_ keeps the current option for those
 * messages.
 */
#include "arguments.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "serve.hpp"

namespace standin {

Arguments::Arguments(std::string program, const char* usage, int argc, char** argv)
    : program_(std::move(program)), usage_(usage), argc_(argc), argv_(argv) {}

bool Arguments::next(std::string& option) {
  for (;;) {
    if (++at_ >= argc_) return false;
    option_ = argv_[at_];
    if (option_ == "--exit-with-parent") {
      // Set before getppid() is read, so a parent that ends in between is noticed by one or the
      // other.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The parent ended already: nobody is left to stop this one.
      if (getppid() == 1) std::exit(0);
    } else if (option_ == "--help" || option_ == "-h") {
      std::fputs(usage_, stdout);
      std::exit(0);
    } else {
      option = option_;
      return true;
    }
  }
}

const char* Arguments::value() {
  if (at_ + 1 >= argc_) fail("missing value for " + option_);
  return argv_[++at_];
}

long Arguments::number() {
  const char* text = value();
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // end == text catches text without digits and *end a trailing rest, so "12x" is refused as a
  // whole.
  if (end == text || *end != '\0' || value < 0) fail("bad number for " + option_);
  return value;
}

bool Arguments::serveOption(const std::string& option, ServeOptions& serve) {
  if (option == "--port")
    serve.port = number();
  else if (option == "--ca-out")
    serve.caOut = value();
  else
    return false;
  return true;
}

void Arguments::unknown() const {
  std::fputs(usage_, stderr);
  fail("unknown option " + option_);
}

void Arguments::fail(const std::string& message) const { standin::fail(program_, message); }

}  // namespace standin
