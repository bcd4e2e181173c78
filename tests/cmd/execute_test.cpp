// The whole command line in-process: real command tree, configuration search,
// settings lookup through flags, environment and file, output streams and statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/root.hpp"
#include "core/settings.hpp"
#include "support/in_process.hpp"
#include "support/temp_home.hpp"

namespace morvath::cmd {
namespace {

using test::CapturedRun;
using testing::HasSubstr;
using testing::StartsWith;

// Every run gets its own HOME and working directory, and none of the settings'
// environment variables of the machine running the tests.
class ExecuteTest : public testing::Test {
 protected:
  // The command runs inside the test process, so after it returns a test can still ask
  // settings::getBool or settings::getString what the run ended up with.
  CapturedRun run(const std::vector<std::string>& args) {
    return test::captureOutput([&] { return Execute(args); });
  }
  // The line a run prints on standard output, ahead of the command's own text, once it has found
  // the configuration in HOME. Tests that expect it must call home.writeConfig() first.
  std::string usingLine() const {
    return "Using config file: " + (home.path() / ".morvath.yaml").string() + "\n";
  }

  // The order of these members matters: homeEnv and cwd are initialised from the paths of home and
  // work, so the directories must be declared first. Destruction runs backwards, so both
  // directories outlive the objects that point at them.
  test::TempHome home;
  test::TempDir work{"morvath-work"};
  test::ScopedEnv homeEnv{"HOME", home.path().string()};
  test::ScopedCwd cwd{work.path()};
  // Filled when the fixture is built and held until the test ends. The names are the setting keys
  // in upper case with the hyphen kept, as in CACHE-DIR. A setting missing from this list could
  // take its value from the machine and change a result.
  std::vector<std::unique_ptr<test::ScopedEnv>> cleared = [] {
    std::vector<std::unique_ptr<test::ScopedEnv>> envs;
    for (const char* name :
         {"CYBERARKURL", "USERNAME", "PASSWORD", "CACHE-DIR", "NOCACHE", "DEBUG", "QUIET", "SEARCH",
          "NONINTERACTIVE", "DISPLAYPASS", "SAFE", "CACERT", "CONSOLEADDRESS", "MACHINE"})
      envs.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    return envs;
  }();
};

// The flag without a value means true, and it may stand before or after the command name. The runs
// share one process, so the cases also mix both results against the same settings store.
TEST_F(ExecuteTest, QuietIsTrueUnlessGivenFalse) {
  home.writeConfig();
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"migrate"}, true},
      {{"migrate", "-q"}, true},
      {{"migrate", "--quiet"}, true},
      {{"migrate", "-q=false"}, false},
      {{"migrate", "--quiet=false"}, false},
      {{"-q=false", "migrate"}, false},
  };
  for (const auto& [args, quiet] : cases) {
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << args.back() << r.err;
    // Both lines are expected in every case, so the quiet setting does not silence them.
    EXPECT_EQ(r.out, usingLine() + "migrate called\n");
    EXPECT_EQ(settings::getBool("quiet"), quiet) << testing::PrintToString(args);
  }
}

// The order shown is flag, environment, file, default. With SEARCH=env and "-s flag" the result is
// "flag"; with SEARCH set to nothing and "search: file" it is "file", because an empty variable
// does not count.
TEST_F(ExecuteTest, SettingsLookupOrder) {
  struct Case {
    std::string name;
    std::string file;
    std::map<std::string, std::string> env;
    std::vector<std::string> flags;
    std::string key;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"flag default", "", {}, {}, "quiet", "true"},
      {"file beats default", "quiet: false\n", {}, {}, "quiet", "false"},
      {"file keys any case", "CacHe-Dir: /from/file\n", {}, {}, "cache-dir", "/from/file"},
      {"env beats file", "debug: true\n", {{"DEBUG", "false"}}, {}, "debug", "false"},
      {"flag beats env", "", {{"SEARCH", "env"}}, {"-s", "flag"}, "search", "flag"},
      {"empty env counts as unset", "search: file\n", {{"SEARCH", ""}}, {}, "search", "file"},
      {"env for a key without flag", "", {{"USERNAME", "operator"}}, {}, "username", "operator"},
      {"key bound on list only, env in any command", "", {{"NOCACHE", "true"}}, {}, "nocache", "true"},
      {"settings without flag have defaults", "", {}, {}, "consoleaddress", "console.aws.amazon.com"},
      {"machine default", "", {}, {}, "machine", "127.0.0.1"},
      {"file overrides an unflagged default", "machine: 10.0.0.1\n", {}, {}, "machine", "10.0.0.1"},
      {"cacert from env", "", {{"CACERT", "/etc/ca.pem"}}, {}, "cacert", "/etc/ca.pem"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the file, so no key is left over from the case before. An empty file is
    // still a valid configuration, which the cases about defaults rely on.
    home.writeConfig(c.file);
    // Declared inside the loop so that the variables of one case are gone before the next:
    // DEBUG=false must not reach the later cases.
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<test::ScopedEnv>(name, value));
    std::vector<std::string> args = {"migrate"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    // Every value is read as text, so a boolean setting is compared as "true" or "false".
    EXPECT_EQ(settings::getString(c.key), c.want) << c.name;
  }
}

// Only some spellings count as true. Others, such as "yes", "on" or the mixed "tRUE", read as
// false without an error: the run still ends with status 0.
TEST_F(ExecuteTest, BooleanSettingsFromTheEnvironment) {
  home.writeConfig();
  for (const auto& [text, want] : std::vector<std::pair<std::string, bool>>{{"yes", false},
                                                                            {"on", false},
                                                                            {"1", true},
                                                                            {"t", true},
                                                                            {"TRUE", true},
                                                                            {"True", true},
                                                                            {"tRUE", false}}) {
    test::ScopedEnv debug("DEBUG", text);
    ASSERT_EQ(run({"migrate"}).status, 0);
    EXPECT_EQ(settings::getBool("debug"), want) << text;
  }
}

// updateaccount has a --search flag of its own, which must not feed the setting of the same name,
// while getmfa takes the global one. The statuses are not checked; only the setting left after
// each run matters here.
TEST_F(ExecuteTest, LocalSearchOfUpdateaccountIsNotTheSearchSetting) {
  home.writeConfig();
  run({"updateaccount", "--search", "local"});
  EXPECT_EQ(settings::getString("search"), "");
  run({"getmfa", "--search", "global"});
  EXPECT_EQ(settings::getString("search"), "global");
}

// HOME holds no configuration in this test, so the run can succeed only through the named file.
TEST_F(ExecuteTest, ConfigFlagNamesTheFile) {
  const auto file = work.writeFile("elsewhere/settings.yaml", "safe: fromflag\n");
  const auto r = run({"migrate", "--config", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Using config file: " + file.string() + "\nmigrate called\n");
  EXPECT_EQ(settings::getString("safe"), "fromflag");
}

// No configuration is written here. The message lists the searched directories in order, HOME
// first and then the working directory, separated by a space.
TEST_F(ExecuteTest, ConfigurationFailures) {
  const auto r = run({"migrate"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Config File \".morvath\" Not Found in \"[" + home.path().string() + " " +
                               std::filesystem::current_path().string() + "]\"\n"));

  // The file exists, so the failure comes from its extension and not from a missing file.
  const auto bad = work.writeFile("settings.conf", "");
  const auto unsupported = run({"migrate", "--config", bad.string()});
  EXPECT_EQ(unsupported.status, 1);
  EXPECT_THAT(unsupported.err, HasSubstr("Unsupported Config Type \"conf\"\n"));
  EXPECT_EQ(unsupported.out, "");
}

// With no configuration file present, status 0 shows that these forms finish before the search for
// one, which would otherwise end the run with status 1.
TEST_F(ExecuteTest, HelpVersionAndParseErrorsNeedNoConfiguration) {
  const std::vector<std::vector<std::string>> zero = {
      {},       {"--help"},         {"-h"},        {"list", "--help"}, {"createaccount", "-h"},
      {"help"}, {"help", "putmfa"}, {"--version"}, {"list", "-v"},     {"-q=false"}};
  for (const auto& args : zero) {
    const auto r = run(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << testing::PrintToString(args);
  }
  // The version is what git described when the build was configured.
  const std::string version =
      std::string(MORVATH_DESCRIBED_VERSION).empty() ? "No Version Specified" : MORVATH_DESCRIBED_VERSION;
  // The line starts with the name of the command that was asked, so list answers "list version"
  // and not "morvath version".
  EXPECT_EQ(run({"--version"}).out, "morvath version " + version + "\n");
  EXPECT_EQ(run({"list", "--version"}).out, "list version " + version + "\n");
  EXPECT_EQ(run({"help", "putmfa"}).out, run({"putmfa", "--help"}).out);
  EXPECT_EQ(run({}).out, run({"help"}).out);
  // help outranks version
  EXPECT_THAT(run({"list", "-v", "-h"}).out, StartsWith("List CyberArk Accounts"));
  // only the root and list know --version
  const auto noVersion = run({"migrate", "--version"});
  EXPECT_EQ(noVersion.status, 1);
  // The parse error is all there is on standard output: no "Using config file" line comes before
  // it.
  EXPECT_EQ(noVersion.out, "unknown flag: --version\n");
}

// Unlike a parse error, a missing required flag is noticed after the configuration is loaded, so
// the "Using config file" line comes first. One message names all the missing flags; accountname
// was given and is not among them.
TEST_F(ExecuteTest, RequiredFlagsAfterTheConfiguration) {
  home.writeConfig();
  const auto r = run({"onboard", "--accountname", "x"});
  EXPECT_EQ(r.status, 1);
  const std::string message = "required flag(s) \"accountnum\", \"rootacct\" not set";
  EXPECT_EQ(r.out, usingLine() + message + "\n");
  EXPECT_THAT(r.err, StartsWith("Error: " + message + "\nUsage:\n  morvath onboard [flags]\n"));
  // an explicitly empty value counts as given
  const auto given =
      run({"createaccount", "--rootacct=", "--accountname", "", "--accountpassword=", "--accountnum="});
  // Only the absence of the message is checked, since the empty values may still make the command
  // fail later for another reason.
  EXPECT_THAT(given.out, testing::Not(HasSubstr("required flag")));
}

// These texts fix the column layout as well as the words. A longer command or flag name can shift
// the padding of its whole block, so expect to adjust several lines here after adding one.
TEST_F(ExecuteTest, HelpLayout) {
  const std::string root = run({}).out;
  EXPECT_THAT(root, StartsWith("CLI that for working with passwords and MFA tokens\nstored in CyberArk"));
  EXPECT_THAT(root, HasSubstr("   Command line flags\n\nUsage:\n  morvath [command]\n\nAvailable Commands:\n"
                              "  audit         Check that every AWS account has one password and one MFA record "
                              "that agree\n"
                              "  completion    Print a shell completion script for bash, zsh or fish\n"
                              "  createaccount Allows users to create new secrets in CyberArk\n"));
  EXPECT_THAT(
      root,
      HasSubstr("  updateaccount Updates information in CyberArk for a given account record\n\nFlags:\n"));
  EXPECT_THAT(
      root,
      HasSubstr("  -q, --quiet              Turns off verbose output. true by default (default true)\n"));
  EXPECT_THAT(root, testing::EndsWith(
                        "\n\nUse \"morvath [command] --help\" for more information about a command.\n"));

  const std::string update = run({"updateaccount", "--help"}).out;
  EXPECT_THAT(
      update,
      HasSubstr("      --search string               Filter on any attribute for the accounts to list\n"));
  // The local --search has no short form and replaces the global flag in this command's help, so
  // "-s" must not appear.
  EXPECT_THAT(update, testing::Not(HasSubstr("-s, --search")));
  EXPECT_THAT(update, testing::Not(HasSubstr("--version")));

  // The match runs from the first line to the "Global Flags" heading, so any flag added to
  // getpassword has to be added here, in alphabetical order. A default is printed for the timeout
  // but not for the flags whose default is empty or false.
  const std::string get = run({"getpassword", "-h"}).out;
  EXPECT_THAT(
      get, StartsWith("Retrieve the password from CyberArk for a specified account\n\nUsage:\n"
                      "  morvath getpassword [flags]\n\nFlags:\n"
                      "      --clipboard-timeout string   Seconds until the password is cleared from the "
                      "clipboard (0: never) (default \"45\")\n"
                      "      --displaypass                Display the password on the screen in plain text\n"
                      "  -h, --help                       help for getpassword\n"
                      "      --reason string              Reason for the access, recorded by the vault\n"
                      "      --ticket-id string           Ticket that authorises the access (with the "
                      "ticketsystem setting)\n\nGlobal Flags:\n"));
  EXPECT_THAT(
      run({"putmfa", "-h"}).out,
      HasSubstr("  -1, --single             MFA value is for a non-standard single value without a matching "
                "password pair\n"));
}

// An unknown topic is not an error: the notice and the root usage go to standard output and the
// status stays 0.
TEST_F(ExecuteTest, UnknownHelpTopic) {
  const auto r = run({"help", "nothing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, StartsWith("Unknown help topic \"nothing\"\nUsage:\n  morvath [command]\n"));
}

TEST_F(ExecuteTest, UnknownCommandWithSuggestion) {
  const auto r = run({"getpasword"});
  EXPECT_EQ(r.status, 1);
  // The message itself ends with a line break, and both streams add another after it. That leaves
  // a blank line on standard output and one before the "Run" hint on standard error.
  const std::string message =
      "unknown command \"getpasword\" for \"morvath\"\n\nDid you mean this?\n\tgetpassword\n";
  EXPECT_EQ(r.out, message + "\n");
  EXPECT_EQ(r.err, "Error: " + message + "\nRun 'morvath --help' for usage.\n");
}

TEST_F(ExecuteTest, ActionFailuresEndWithAPositionedFatalLine) {
  home.writeConfig();  // no vault address: the logon fails
  const auto r = run({"listsafes"});
  EXPECT_EQ(r.status, 1);
  // MatchesRegex must match the whole text and the message part excludes line breaks, so exactly
  // one line is allowed: date, time, source file with line number, then the message.
  EXPECT_THAT(r.err, testing::MatchesRegex("[0-9/]+ [0-9:]+ [a-z_]+\\.cpp:[0-9]+: [^\n]+\n"));
}

}  // namespace
}  // namespace morvath::cmd
