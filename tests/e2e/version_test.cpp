// The version the build takes from git at configure time: run the same CMake
// code on scratch trees, with and without a repository of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {
namespace {

// The version string that cmake/version.cmake writes for `source`.
std::string configuredVersion(const std::filesystem::path& source) {
  TempDir binary{"morvath-version"};
  const auto r = runProcess({"cmake", "-DPROJECT_SOURCE_DIR=" + source.string(),
                             "-DPROJECT_BINARY_DIR=" + binary.path().string(), "-P",
                             std::string(MORVATH_SOURCE_DIR) + "/cmake/version.cmake"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream header(binary.path() / "generated/build_version.hpp");
  const std::string text{std::istreambuf_iterator<char>(header), {}};
  const auto open = text.find('"');
  return text.substr(open + 1, text.rfind('"') - open - 1);
}

void git(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", dir.string(), "-c", "user.name=t", "-c", "user.email=t@t"});
  ProcessOptions options;
  options.setEnv["GIT_CONFIG_NOSYSTEM"] = "1";
  options.setEnv["HOME"] = dir.string();
  const auto r = runProcess(args, options);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Version, DescribesTheSourceTreesOwnCheckoutOnly) {
  TempDir repo{"morvath-repo"};
  EXPECT_EQ(configuredVersion(repo.path()), "");

  git(repo.path(), {"init", "-q"});
  repo.writeFile("file", "one");
  git(repo.path(), {"add", "file"});
  git(repo.path(), {"commit", "-q", "-m", "one"});
  git(repo.path(), {"tag", "v9.8.7"});
  EXPECT_EQ(configuredVersion(repo.path()), "v9.8.7");
  repo.writeFile("file", "two");
  EXPECT_EQ(configuredVersion(repo.path()), "v9.8.7-dirty");

  // A directory inside someone else's repository is no checkout of its own.
  const auto inner = repo.path() / "unpacked";
  std::filesystem::create_directory(inner);
  EXPECT_EQ(configuredVersion(inner), "");
}

}  // namespace
}  // namespace morvath::test
