// Help and version must not pay for what they do not use: no TLS, HTTP or X11
// library may be set up at start-up (by a global object or by registration).
// The dynamic linker names every library function the program calls for the
// first time (lazy binding), whether the library is loaded or not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {
namespace {

TEST(Startup, VersionAndHelpInitialiseNoNetworkTlsOrDisplayLibrary) {
  TempHome home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"list", "--help"}, {}}) {
    ProcessOptions options;
    options.setEnv["HOME"] = home.path().string();
    options.setEnv["LD_DEBUG"] = "bindings";
    options.unsetEnv = {"LD_BIND_NOW", "LD_DEBUG_OUTPUT"};
    std::vector<std::string> argv = {MORVATH_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = runProcess(argv, options);
    ASSERT_EQ(r.status, 0);
    // Library relocations come first (they bind addresses, they call nothing); once
    // initialisers start, a binding from the program itself is a first call it makes.
    const auto start = r.err.find("calling init:");
    ASSERT_NE(start, std::string::npos) << "no dynamic linker report";
    std::string calls;
    std::istringstream lines(r.err.substr(start));
    for (std::string line; std::getline(lines, line);)
      if (line.find(std::string("binding file ") + MORVATH_BINARY + " ") != std::string::npos)
        calls += line + "\n";
    ASSERT_THAT(calls, testing::HasSubstr("symbol `fwrite'"));
    for (const char* initialiser : {"`curl_global_init", "`curl_easy_init", "`OPENSSL_init_ssl",
                                    "`OPENSSL_init_crypto", "`SSL_CTX_new", "`XOpenDisplay", "`XInitThreads"})
      EXPECT_THAT(calls, testing::Not(testing::HasSubstr(initialiser))) << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace morvath::test
