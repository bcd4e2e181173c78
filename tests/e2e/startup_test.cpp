// Help and version must not pay for what they do not use: no TLS, HTTP or X11
// library may be set up at start-up (by a global object or by registration).
// The dynamic linker names every function the run calls for the first time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    // The linker reports lazily bound calls: output functions are among them.
    ASSERT_THAT(r.err, testing::HasSubstr("symbol `fwrite'"));
    for (const char* initialiser : {"`curl_global_init", "`curl_easy_init", "`OPENSSL_init_ssl",
                                    "`OPENSSL_init_crypto", "`SSL_CTX_new", "`XOpenDisplay", "`XInitThreads"})
      EXPECT_THAT(r.err, testing::Not(testing::HasSubstr(initialiser))) << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace morvath::test
