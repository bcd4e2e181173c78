#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvath::test {

// A fresh directory (mkdtemp), removed with everything in it when the object ends.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "morvath-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the directory (creating subdirectories); returns the full path.
  std::filesystem::path writeFile(const std::filesystem::path& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFileText(const std::filesystem::path& path);

// A temporary home directory for one run of the program (pass path() as HOME).
class TempHome : public TempDir {
 public:
  TempHome() : TempDir("morvath-home") {}
  // Writes the configuration file ".morvath.yaml" (an empty text is a valid configuration).
  std::filesystem::path writeConfig(std::string_view yaml = "") const {
    return writeFile(".morvath.yaml", yaml);
  }
};

}  // namespace morvath::test
