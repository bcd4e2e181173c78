// Running a helper program for what it writes: its output, its failures, and
// the bounds on a program that writes or waits too long.
#include "core/program_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvath {
namespace {

using ::testing::HasSubstr;

// A run either gives the complete output or an error of kind System; output over the limit is not
// handed back in part. Exactly 1024 bytes still pass, 1025 do not. Messages name the program
// without its directory.
TEST(RunForOutput, CollectsTheOutputAndReportsFailuresAndBounds) {
  // An empty error marks a case that must succeed, and only then is out compared.
  struct Case {
    std::vector<std::string> argv;
    std::string out, error;
  };
  for (const auto& c : std::vector<Case>{
           {{"/usr/bin/printf", "a\\000b"}, std::string("a\0b", 3), ""},
           {{"/usr/bin/head", "-c", "1024", "/dev/zero"}, std::string(1024, '\0'), ""},
           {{"/usr/bin/head", "-c", "1025", "/dev/zero"}, "", "head wrote more than 1024 bytes"},
           {{"/usr/bin/false"}, "", "false failed (status 1)"},
           {{"/usr/bin/sleep", "10"}, "", "sleep did not finish in time"},
           {{"/nonexistent/tool"}, "", "cannot start tool: "},
       }) {
    SCOPED_TRACE(c.argv[0]);
    const auto start = std::chrono::steady_clock::now();
    const Result<std::string> r = runForOutput(c.argv[0], c.argv, 1024, std::chrono::milliseconds(300));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << lastLine(r.error());
      EXPECT_EQ(r.value(), c.out);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, Error::Kind::System);
      EXPECT_THAT(lastLine(r.error()), HasSubstr(c.error));
    }
    // Well below the 10 seconds that sleep asks for, so a run that reported the timeout but still
    // waited for the program would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

}  // namespace
}  // namespace morvath
