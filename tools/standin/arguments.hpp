#pragma once

#include <string>

#include "serve.hpp"

namespace standin {

// A stand-in's command line, one option at a time. The options every
// stand-in has are answered here: --help and -h print the usage and exit,
// --exit-with-parent ties the process to the one that started it.
class Arguments {
 public:
  Arguments(std::string program, const char* usage, int argc, char** argv);

  // The next option into `option`; false after the last.
  bool next(std::string& option);
  // The current option's value, or the run fails naming the option.
  const char* value();
  // The value as a whole number of at least 0, or the run fails.
  long number();
  // Takes --port and --ca-out into `serve`; false for any other option.
  bool serveOption(const std::string& option, ServeOptions& serve);
  // Prints the usage to standard error and fails naming the option.
  [[noreturn]] void unknown() const;
  // Prints "<program>: <message>" and exits with status 2.
  [[noreturn]] void fail(const std::string& message) const;

 private:
  std::string program_;
  const char* usage_;
  int argc_;
  char** argv_;
  int at_ = 0;
  std::string option_;
};

}  // namespace standin
