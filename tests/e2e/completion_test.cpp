// The completion scripts of the real binary, run by the real shells: what
// they offer for a partly typed command line, and that the values of --search
// come from the account cache without a request to the vault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/vault_record.hpp"
#include "support/vaultsim.hpp"

namespace morvath::test {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAreArray;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    found.push_back(text.substr(start, end - start));
  return found;
}

std::string binDir() { return std::filesystem::path(MORVATH_BINARY).parent_path().string(); }

// PATH with the binary first: the scripts run `morvath` as typed.
ProcessOptions withBinaryOnPath(ProcessOptions options = {}) {
  const char* path = std::getenv("PATH");
  options.setEnv["PATH"] = binDir() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  return options;
}

// Stand-ins for zsh's completion system that print what it would be offered;
// the values of an array are printed quoted as zsh would insert them.
constexpr const char* kZshStubs = R"(compdef() { :; }
compset() { :; }
_files() { print -r -- "_files $*"; }
_describe() { local name=${@[-1]}; print -rl -- ${${(P)name}%%:*}; }
compadd() {
  while [[ $1 == -* && $1 != -- ]]; do
    if [[ $1 == -a ]]; then print -rl -- ${(q+)${(P)2}}; return; fi
    shift
  done
  [[ $1 == -- ]] && shift
  print -rl -- "$@"
}
source "$1"; shift
words=("$@"); CURRENT=$#
_morvath
)";

class Completion : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* shell : {"bash", "zsh", "fish"}) {
      const auto r = runProcess({MORVATH_BINARY, "completion", shell});
      ASSERT_EQ(r.status, 0) << shell << ": " << r.err;
      scripts_->writeFile(shell, r.out);
    }
  }
  static std::string script(const char* shell) { return (scripts_->path() / shell).string(); }

  // COMPREPLY of the bash function for the words, the last one being completed.
  static std::vector<std::string> bash(const std::vector<std::string>& words, ProcessOptions options = {}) {
    std::vector<std::string> argv = {"bash",
                                     "--norc",
                                     "--noprofile",
                                     "-c",
                                     "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                     "_morvath; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                     "bash",
                                     script("bash")};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto r = runProcess(argv, withBinaryOnPath(std::move(options)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto found = lines(r.out);
    std::erase(found, "");
    return found;
  }

  // The candidates fish offers for the line, without their descriptions.
  static std::vector<std::string> fish(const std::string& line, ProcessOptions options = {}) {
    const auto r = runProcess(
        {"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", script("fish"), line},
        withBinaryOnPath(std::move(options)));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> found;
    for (const auto& l : lines(r.out)) found.push_back(l.substr(0, l.find('\t')));
    return found;
  }

  // What the zsh function offers for the words, through the stand-ins above.
  static std::vector<std::string> zsh(const std::vector<std::string>& words, ProcessOptions options = {}) {
    scripts_->writeFile("zsh-stubs", kZshStubs);
    std::vector<std::string> argv = {"zsh", "-f", (scripts_->path() / "zsh-stubs").string(), script("zsh")};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto r = runProcess(argv, withBinaryOnPath(std::move(options)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return lines(r.out);
  }

  static inline std::unique_ptr<TempDir> scripts_ = std::make_unique<TempDir>("morvath-completion");
};

TEST_F(Completion, BashOffersCommandsFlagsAndFixedValues) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"morvath", "li"}, {"list", "listsafes"}},
      {{"morvath", "getpassword", "--di"}, {"--displaypass"}},
      {{"morvath", "completion", ""}, {"bash", "fish", "zsh"}},
      {{"morvath", "help", "getp"}, {"getpassword"}},
      // flag values before the command word are no command words
      {{"morvath", "--cache-dir", "li", "get"}, {"getmfa", "getpassword"}},
      {{"morvath", "-q", "=", "false", "lists"}, {"listsafes"}},
      {{"morvath", "-s", "list", "getpa"}, {"getpassword"}},
      // updateaccount's own --search has no short form
      {{"morvath", "updateaccount", "--se"},
       {"--search", "--set-accountnum", "--set-awsaccountname", "--set-name", "--set-platformid"}},
      {{"morvath", "updateaccount", "-s"}, {}},
      // the hidden command of the scripts is not offered
      {{"morvath", "__"}, {}},
      {{"morvath", "migrate", "x"}, {}},
  };
  for (const auto& c : cases)
    EXPECT_THAT(bash(c.words), UnorderedElementsAreArray(c.expected)) << testing::PrintToString(c.words);
}

TEST_F(Completion, FishOffersTheSame) {
  EXPECT_THAT(fish("morvath li"), UnorderedElementsAreArray({"list", "listsafes"}));
  EXPECT_THAT(fish("morvath getpassword --di"), ElementsAre("--displaypass"));
  EXPECT_THAT(fish("morvath completion "), UnorderedElementsAreArray({"bash", "fish", "zsh"}));
  EXPECT_THAT(fish("morvath updateaccount -"), Not(Contains("-s")));
}

// zsh filters the candidates by the typed prefix itself: with its completion
// builtins replaced by printing stubs, the script shows what it offers.

TEST_F(Completion, ZshOffersWhatTheContextAllows) {
  const auto commands = zsh({"morvath", "li"});
  EXPECT_THAT(commands, AllOf(Contains("list"), Contains("listsafes"), Contains("getmfa"),
                              Not(Contains("__complete-search"))));
  EXPECT_THAT(zsh({"morvath", "getpassword", "--di"}),
              AllOf(Contains("--displaypass"), Not(Contains("--id"))));
  EXPECT_THAT(zsh({"morvath", "-s", "list", "getpassword", "-"}), Contains("--displaypass"));
  EXPECT_THAT(zsh({"morvath", "completion", ""}), ElementsAre("bash", "fish", "zsh"));
  EXPECT_THAT(zsh({"morvath", "--config", ""}), ElementsAre("_files "));
  EXPECT_THAT(zsh({"morvath", "migrate", ""}), IsEmpty());
}

TEST_F(Completion, ScriptsAreValidShell) {
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"bash", "-n", script("bash")}, {"zsh", "-n", script("zsh")}, {"fish", "-n", script("fish")}}) {
    const auto r = runProcess(argv);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << argv[0];
  }
  const auto none = runProcess({MORVATH_BINARY, "completion", "tcsh"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_THAT(none.err, testing::HasSubstr("bash, zsh or fish"));
}

nlohmann::json record(const std::string& id, const std::string& number, const std::string& accountName) {
  return vaultRecordJson({.id = id,
                          .number = number,
                          .name = "Root-" + number,
                          .user = "root+" + number + "@example.com",
                          .accountName = accountName,
                          .secret = "not-shown"});
}

TEST_F(Completion, SearchValuesComeFromTheCacheAlone) {
  VaultSimOptions o;
  o.dataJson =
      nlohmann::json{{"accounts",
                      {record("20_1", "111122223333", "Team Blue"), record("20_2", "111144445555", "ops"),
                       record("20_3", "999988887777", "ops")}}}
          .dump();
  VaultSim vault(o);
  TempHome home;
  ProcessOptions env;
  env.setEnv = vault.morvathEnvironment(home.path());
  // Before any listing there is no cache: nothing is offered and nothing asked.
  home.writeConfig(vault.morvathConfig(home.path()));
  EXPECT_THAT(bash({"morvath", "getmfa", "-s", ""}, env), IsEmpty());
  EXPECT_THAT(vault.requests(), IsEmpty());

  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);
  const std::size_t requests = vault.requests().size();

  EXPECT_THAT(bash({"morvath", "getmfa", "-s", "1111"}, env), ElementsAre("111122223333", "111144445555"));
  EXPECT_THAT(bash({"morvath", "--search", "=", "Te"}, env), ElementsAre("Team\\ Blue"));
  EXPECT_THAT(bash({"morvath", "audit", "--search", "o"}, env), ElementsAre("ops"));
  EXPECT_THAT(fish("morvath getpassword -s 9", env), ElementsAre("999988887777"));

  // --cache-dir on the line being completed names the cache to read.
  TempHome elsewhere;
  elsewhere.writeConfig("cache-dir: /nonexistent\n");
  ProcessOptions other;
  other.setEnv["HOME"] = elsewhere.path().string();
  EXPECT_THAT(bash({"morvath", "list", "--cache-dir", home.path().string(), "-s", "99"}, other),
              ElementsAre("999988887777"));
  EXPECT_THAT(bash({"morvath", "list", "-s", "99"}, other), IsEmpty());

  EXPECT_EQ(vault.requests().size(), requests) << "completion contacted the vault";
}

// A name from the vault is offered as it is: never expanded as a file
// pattern, never split at blanks or line breaks, its control characters
// escaped, and never run.
TEST_F(Completion, SearchValuesAreOfferedLiterally) {
  VaultSimOptions o;
  o.dataJson = nlohmann::json{{"accounts",
                               {record("20_1", "111122223333", "/etc/pass*"),
                                record("20_2", "111144445555", "tab\there two\nlines"),
                                record("20_3", "111166667777", "$(touch pwned)`touch pwned`")}}}
                   .dump();
  VaultSim vault(o);
  TempHome home;
  ASSERT_EQ(runMorvath(vault, home, {"list"}).status, 0);
  ProcessOptions env;
  env.setEnv = vault.morvathEnvironment(home.path());
  env.workingDir = home.path();

  EXPECT_THAT(bash({"morvath", "getmfa", "-s", "/etc"}, env), ElementsAre("/etc/pass\\*"));
  EXPECT_THAT(bash({"morvath", "getmfa", "-s", "tab"}, env), ElementsAre("$'tab\\there two\\nlines'"));
  EXPECT_THAT(bash({"morvath", "getmfa", "-s", "$"}, env),
              ElementsAre("\\$\\(touch\\ pwned\\)\\`touch\\ pwned\\`"));
  EXPECT_THAT(
      zsh({"morvath", "getmfa", "-s", ""}, env),
      testing::IsSupersetOf({"'/etc/pass*'", "$'tab\\there two\\nlines'", "'$(touch pwned)`touch pwned`'"}));
  const auto fishOffers = fish("morvath getpassword -s ", env);
  EXPECT_THAT(fishOffers, testing::IsSupersetOf({"/etc/pass*", "$(touch pwned)`touch pwned`"}));
  EXPECT_THAT(fishOffers, Contains(testing::HasSubstr("tab\\there")));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "pwned")) << "a name was run";
}

}  // namespace
}  // namespace morvath::test
