// The real binary as an operator meets it: help and version without any
// configuration, parse errors, the configuration search and required flags.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace morvath::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

// Regex for the date and time that open a log line, trailing space included. MatchesRegex compares
// the whole string, so a test has to append the rest of the line to it.
const char* const kTimestamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

class CommandLine : public testing::Test {
 protected:
  // Runs the binary so that HOME and the working directory, the two places of the configuration
  // search, are the fixture's temporary directories unless the test chose others. The check is for
  // the presence of HOME in setEnv, not its value, so a test can pass an empty HOME and keep it.
  ProcessResult morvath(std::vector<std::string> args, ProcessOptions options = {}) {
    args.insert(args.begin(), MORVATH_BINARY);
    if (!options.setEnv.count("HOME")) options.setEnv["HOME"] = home.path().string();
    if (options.workingDir.empty()) options.workingDir = work.path();
    // Variables with these names in the developer's own environment could reach the binary as
    // settings and change what it prints, so they are removed for each run.
    for (const char* name : {"CYBERARKURL", "USERNAME", "PASSWORD", "CACHE-DIR", "NOCACHE", "DEBUG", "QUIET",
                             "SEARCH", "NONINTERACTIVE", "DISPLAYPASS", "SAFE"})
      options.unsetEnv.push_back(name);
    return runProcess(args, options);
  }
  // The binary names its working directory with symbolic links resolved, so a temporary directory
  // reached through a link has to be resolved here too before the texts can match. HOME is
  // reported as given and needs no such step.
  std::string workDir() const { return std::filesystem::canonical(work.path()).string(); }

  TempHome home;
  TempDir work{"morvath-work"};
};

TEST_F(CommandLine, HelpAndVersionWithoutConfiguration) {
  const auto root = morvath({});
  EXPECT_EQ(root.status, 0);
  EXPECT_EQ(root.err, "");
  EXPECT_THAT(root.out, StartsWith("CLI that for working with passwords and MFA tokens\n"));
  EXPECT_THAT(root.out, HasSubstr("\nAvailable Commands:\n"));

  const auto list = morvath({"list", "--help"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_THAT(list.out, StartsWith("List CyberArk Accounts available to the logged in user\n\nUsage:\n"
                                   "  morvath list [flags]\n"));

  const auto version = morvath({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("morvath version "));
  EXPECT_EQ(version.err, "");
}

TEST_F(CommandLine, UnknownCommand) {
  const auto r = morvath({"foo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown command \"foo\" for \"morvath\"\nRun 'morvath --help' for usage.\n");
  EXPECT_EQ(r.out, "unknown command \"foo\" for \"morvath\"\n");
}

TEST_F(CommandLine, UnknownFlags) {
  home.writeConfig();  // parse errors come first, configuration or not
  for (const auto& [command, flag] : std::vector<std::pair<std::string, std::string>>{
           {"getpassword", "platformid"}, {"deleteaccount", "id"}, {"updateaccount", "nocache"}}) {
    const auto r = morvath({command, "--" + flag, "x"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "unknown flag: --" + flag + "\n");
    EXPECT_THAT(r.err, StartsWith("Error: unknown flag: --" + flag + "\nUsage:\n  morvath " + command +
                                  " [flags]\n"));
  }
}

TEST_F(CommandLine, RequiredFlagsOnlyAfterTheConfiguration) {
  const auto none = morvath({"createaccount"});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.err, HasSubstr("Config File \".morvath\" Not Found in"));
  EXPECT_THAT(none.err, testing::Not(HasSubstr("required flag")));

  // Same command, now with a configuration: the missing flags become the error, which shows that
  // the configuration is loaded before they are checked.
  const auto config = home.writeConfig();
  const auto r = morvath({"createaccount"});
  EXPECT_EQ(r.status, 1);
  const std::string message =
      "required flag(s) \"accountname\", \"accountnum\", \"accountpassword\", \"rootacct\" not set";
  EXPECT_EQ(r.out, "Using config file: " + config.string() + "\n" + message + "\n");
  EXPECT_THAT(r.err, StartsWith("Error: " + message + "\nUsage:\n  morvath createaccount [flags]\n"));
}

TEST_F(CommandLine, MigrateWithAndWithoutConfiguration) {
  const auto missing = morvath({"migrate"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // The pattern escapes the dot and brackets of the message but takes the two paths as they are,
  // so a dot in a path matches any character. The home directory is listed before the working
  // directory.
  EXPECT_THAT(missing.err,
              MatchesRegex(std::string(kTimestamp) + "Config File \"\\.morvath\" Not Found in \"\\[" +
                           home.path().string() + " " + workDir() + "\\]\"\n"));

  const auto config = home.writeConfig();
  const auto r = morvath({"migrate", "extra", "words"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Using config file: " + config.string() + "\nmigrate called\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, WhichConfigurationFileWins) {
  struct Case {
    std::vector<std::string> inHome, inWork;
    std::string winner;  // "home/<name>" or "work/<name>"
  };
  // In order: the home directory wins over the working directory whatever the extension; the
  // working directory is used when home has nothing; .json goes before .yaml; .yml goes before
  // .ini and .env; a .txt file and one without extension do not count, so the search moves on to
  // the working directory.
  const std::vector<Case> cases = {
      {{".morvath.yaml"}, {".morvath.json"}, "home/.morvath.yaml"},
      {{}, {".morvath.json"}, "work/.morvath.json"},
      {{".morvath.yaml", ".morvath.json"}, {}, "home/.morvath.json"},
      {{".morvath.ini", ".morvath.yml", ".morvath.env"}, {}, "home/.morvath.yml"},
      {{".morvath.txt", ".morvath"}, {".morvath.hcl"}, "work/.morvath.hcl"},
  };
  for (const auto& c : cases) {
    TempHome caseHome;
    TempDir caseWork;
    // Each file is valid in its format (an empty JSON text is not).
    const auto content = [](const std::string& name) { return name.ends_with(".json") ? "{}" : ""; };
    for (const auto& name : c.inHome) caseHome.writeFile(name, content(name));
    for (const auto& name : c.inWork) caseWork.writeFile(name, content(name));
    ProcessOptions options;
    options.setEnv["HOME"] = caseHome.path().string();
    options.workingDir = caseWork.path();
    const auto r = morvath({"migrate"}, options);
    const bool inHome = c.winner.starts_with("home/");
    // Both prefixes are five characters long, so substr(5) leaves the file name:
    // "work/.morvath.hcl" gives ".morvath.hcl".
    const std::filesystem::path expected =
        (inHome ? caseHome.path() : std::filesystem::canonical(caseWork.path())) / c.winner.substr(5);
    EXPECT_THAT(r.out, StartsWith("Using config file: " + expected.string() + "\n")) << c.winner << r.err;
  }
}

TEST_F(CommandLine, HomeFromTheUserDatabaseWithoutHOME) {
  passwd entry{};
  passwd* found = nullptr;
  // The strings of the entry, pw_dir among them, point into this buffer, so it has to live until
  // the last assertion.
  std::vector<char> buffer(16384);
  ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
  // getpwuid_r also returns 0 when the user has no entry and reports that through a null result.
  ASSERT_NE(found, nullptr);
  ProcessOptions options;
  // Empty instead of absent, since morvath() would put the fixture's home in for a missing key.
  options.setEnv["HOME"] = "";
  const auto r = morvath({"migrate"}, options);
  // Either it finds a configuration there or it names that directory as searched.
  EXPECT_THAT(r.out + r.err, HasSubstr(std::string(found->pw_dir)));
}

TEST_F(CommandLine, ConfigFlag) {
  const auto file = work.writeFile("conf/mine.yaml", "");
  const auto r = morvath({"--config", file.string(), "migrate"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Using config file: " + file.string() + "\nmigrate called\n");

  // mine.cfg is not created: the type is judged by the extension before a missing file is noticed.
  const auto bad = morvath({"migrate", "--config=" + (work.path() / "mine.cfg").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, MatchesRegex(std::string(kTimestamp) + "Unsupported Config Type \"cfg\"\n"));
}

// Configuration that once crashed, hung or was silently misread ends with one
// clear line and status 1.
TEST_F(CommandLine, ConfigurationThatCannotBeReadSafelyIsRefused) {
  // Opening a FIFO for reading blocks until a writer appears, and none does here, so a plain open
  // would hang.
  const auto fifo = work.path() / "fifo.yaml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string deepJson = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Builds a dotted key of 100001 parts, "a.a.a" and so on, which TOML reads as tables nested
  // within tables, far beyond the limit of 512.
  std::string deepKey = "a";
  for (int i = 0; i < 100000; ++i) deepKey += ".a";
  const struct {
    std::string file;  // empty: the FIFO
    std::string content;
    std::string error;
  } cases[] = {
      {"", "", "\": not a regular file"},
      {"deep.json", deepJson, "is not valid JSON: nested deeper than 512 levels"},
      {"deep.toml", deepKey + " = 1\n", "is not valid TOML: nested deeper than 512 levels"},
      {"list.yaml", "password: [one, two]\n",
       "the setting \"password\" is a list or table, not a single value"},
      {"table.toml", "[Cache-Dir]\na = 1\n",
       "the setting \"Cache-Dir\" is a list or table, not a single value"},
  };
  for (const auto& c : cases) {
    const std::string path = c.file.empty() ? fifo.string() : work.writeFile(c.file, c.content).string();
    ProcessOptions options;
    options.timeout = std::chrono::seconds(10);
    const auto r = morvath({"--config", path, "migrate"}, options);
    EXPECT_FALSE(r.timedOut) << path;
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_THAT(r.err, HasSubstr(c.error)) << path;
    // The line "Using config file" must be absent too: a refused file is not announced as in use.
    EXPECT_EQ(r.out, "");
  }
  // Other keys may hold lists and tables: no setting reads them.
  const auto other = work.writeFile("other.yaml", "aliases: [a, b]\nprofile: {x: 1}\n");
  EXPECT_EQ(morvath({"--config", other.string(), "migrate"}).status, 0);
}

}  // namespace
}  // namespace morvath::test
