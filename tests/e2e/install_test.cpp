// What `cmake --install` and `cpack` make of this build: the program, its
// manual page and the completion scripts where the shells look for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {
namespace {

using testing::HasSubstr;

const std::vector<std::string> kInstalled = {
    "bin/morvath",
    "share/man/man1/morvath.1",
    "share/bash-completion/completions/morvath",
    "share/zsh/site-functions/_morvath",
    "share/fish/vendor_completions.d/morvath.fish",
};

// One test: both steps write the install manifest into the build directory.
TEST(Install, PutsEveryFileWhereItsUserLooksAndPackagesThemWithTheirDependencies) {
  TempDir prefix{"morvath-prefix"};
  ProcessOptions options;
  options.timeout = std::chrono::seconds(120);
  const auto r =
      runProcess({"cmake", "--install", MORVATH_BUILD_DIR, "--prefix", prefix.path().string()}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& file : kInstalled)
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix.path() / file)) << file;

  // The installed program and its completion script agree with each other.
  const auto version = runProcess({(prefix.path() / "bin/morvath").string(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, testing::StartsWith("morvath version "));
  const auto script = runProcess({(prefix.path() / "bin/morvath").string(), "completion", "bash"});
  std::ifstream installed(prefix.path() / "share/bash-completion/completions/morvath");
  EXPECT_EQ(script.out, std::string(std::istreambuf_iterator<char>(installed), {}));

  TempDir out{"morvath-deb"};
  options.timeout = std::chrono::seconds(300);
  options.workingDir = MORVATH_BUILD_DIR;
  const auto packed = runProcess({"cpack", "-G", "DEB", "-B", out.path().string()}, options);
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  std::filesystem::path deb;
  for (const auto& entry : std::filesystem::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << packed.out;

  const auto depends = runProcess({"dpkg-deb", "-f", deb.string(), "Depends"});
  ASSERT_EQ(depends.status, 0) << depends.err;
  for (const char* package :
       {"libcurl4", "libssl3", "libx11-6", "libyaml-cpp", "xclip | xsel | wl-clipboard"})
    EXPECT_THAT(depends.out, HasSubstr(package));

  const auto contents = runProcess({"dpkg-deb", "-c", deb.string()});
  for (const auto& file : kInstalled) EXPECT_THAT(contents.out, HasSubstr("./usr/" + file)) << file;
}

}  // namespace
}  // namespace morvath::test
