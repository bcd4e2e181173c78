// Rules of the source tree that keep it readable: libcurl is driven from one
// folder, no function grows past what one reads in one go, the logon's
// prompts hand an interruption back instead of ending the run from inside
// the vault library, only the logon units tell the methods apart, and no
// merge conflict is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(MORVATH_SOURCE_DIR) / "src";
constexpr int kLongestFunction = 120;

std::vector<fs::path> sourceFiles() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp"))
      found.push_back(entry.path());
  }
  return found;
}

// The functions defined at the outermost level of `text` (clang-format puts
// their first and closing lines in column 0), as "line: N lines" where N
// passes `longest`. A definition runs from its first column-0 line to the
// next line that is exactly "}"; a table or type (a ';' before any line that
// opens a body, or a closing "};") is no function.
std::vector<std::string> longFunctions(std::istream& text, int longest) {
  std::vector<std::string> found;
  int start = 0;
  bool opened = false;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    if (start == 0) {
      const bool candidate = !line.empty() && line[0] != ' ' && line[0] != '}' && line[0] != '#' &&
                             !line.starts_with("//") && !line.starts_with("namespace") &&
                             !line.starts_with("template") && !line.ends_with(";");
      if (!candidate) continue;
      start = number;
      opened = false;
      if (line.ends_with("}")) {  // defined on its one line
        start = 0;
        continue;
      }
    }
    if (line == "}") {
      if (number - start + 1 > longest)
        found.push_back(std::to_string(start) + ": " + std::to_string(number - start + 1) + " lines");
      start = 0;
    } else if (line.starts_with("};") || (!opened && line.ends_with(";"))) {
      start = 0;
    } else if (line.ends_with("{")) {
      opened = true;
    }
  }
  return found;
}

TEST(SourceRules, LibcurlIsDrivenFromTheTransportOnly) {
  std::vector<std::string> found;
  for (const fs::path& file : sourceFiles()) {
    if (fs::relative(file, kSource).string().starts_with("http/")) continue;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (line.find("curl_easy_setopt") != std::string::npos)
        found.push_back(fs::relative(file, kSource).string() + ":" + std::to_string(number));
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(SourceRules, NoFunctionIsLongerThan120Lines) {
  // The measure itself, on a function, a table and a type.
  std::istringstream sample(
      "int f(int a,\n      int b) {\n  return a + b;\n}\n"
      "constexpr int kTable[] = {1,\n                          2};\n"
      "struct S {\n  int x;\n};\n"
      "int one() { return 1; }\n"
      "void g() {\n  h();\n}\n");
  EXPECT_EQ(longFunctions(sample, 2), (std::vector<std::string>{"1: 4 lines", "11: 3 lines"}));

  std::vector<std::string> found;
  for (const fs::path& file : sourceFiles()) {
    std::ifstream in(file);
    for (const std::string& at : longFunctions(in, kLongestFunction))
      found.push_back(fs::relative(file, kSource).string() + ":" + at);
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

// "file:line" of each line of the files under `folder` (one file when it
// names one) that `pattern` matches.
std::vector<std::string> matchingLines(const fs::path& folder, const std::regex& pattern) {
  std::vector<std::string> found;
  for (const fs::path& file : sourceFiles()) {
    const fs::path relative = fs::relative(file, kSource);
    if (relative != folder && !relative.string().starts_with(folder.string() + "/")) continue;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (std::regex_search(line, pattern)) found.push_back(relative.string() + ":" + std::to_string(number));
  }
  return found;
}

TEST(SourceRules, TheLogonPromptsThrowNothing) {
  // They run inside the vault library: an interruption comes back as a value.
  const std::regex ending(R"(OrEnd\(|logFatal\(|endRun\(|\bthrow\b|ExitRequest)");
  ASSERT_TRUE(fs::exists(kSource / "cmd/logon_prompts.cpp"));
  EXPECT_EQ(matchingLines("cmd/logon_prompts.cpp", ending), std::vector<std::string>{});
  EXPECT_EQ(matchingLines("cmd/logon_prompts.hpp", ending), std::vector<std::string>{});
}

TEST(SourceRules, OnlyTheLogonUnitsTellTheLogonMethodsApart) {
  // The vault client and the commands ask the unit the table picked, never which method is in use.
  const std::regex asksTheMethod(R"(authType\s*[!=]=|[!=]=\s*AuthType::|switch\s*\(.*authType|\.flow\b)");
  std::vector<std::string> found;
  for (const char* folder : {"cyberark", "cmd", "accounts", "fleet", "audit"})
    for (const std::string& at : matchingLines(folder, asksTheMethod))
      if (!at.starts_with("cyberark/logon/")) found.push_back(at);
  EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(SourceRules, TheCommandLayerLeavesTheSessionKeyringToTheVaultLibrary) {
  const std::regex keyring(R"(#include\s+"core/session_keyring\.hpp")");
  EXPECT_EQ(matchingLines("cmd", keyring), std::vector<std::string>{});
}

TEST(SourceRules, NoMergeConflictIsLeftInTheTree) {
  // A conflict in source code stops the build; one in the documentation or a
  // script only shows when somebody reads it.
  const std::regex marker(R"(^(<{7}|>{7})( |$))");
  std::vector<std::string> found;
  const fs::path root(MORVATH_SOURCE_DIR);
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
       ++entry) {
    const std::string name = entry->path().filename().string();
    if (entry->is_directory() && (name.starts_with("build") || name.starts_with(".") || name == "fixtures")) {
      entry.disable_recursion_pending();
      continue;
    }
    const std::string extension = entry->path().extension().string();
    if (!entry->is_regular_file() || (extension != ".md" && extension != ".sh" && extension != ".txt" &&
                                      extension != ".cpp" && extension != ".hpp" && extension != ".py"))
      continue;
    std::ifstream in(entry->path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (std::regex_search(line, marker))
        found.push_back(fs::relative(entry->path(), root).string() + ":" + std::to_string(number));
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
