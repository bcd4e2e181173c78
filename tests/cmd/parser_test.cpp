// The command-line grammar on a small tree shaped like the real one: a root
// with persistent flags, a command with local flags and a version, and a
// command whose local --search shadows the persistent one.
#include "cmd/cli/parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace morvath::cmd {
namespace {

void noop(const Invocation&) {}

struct Tree {
  Command root{{.name = "tool", .shortHelp = "root", .version = "1"}};
  Tree() {
    root.addPersistentTextFlag("search", "search").shortForm('s');
    root.addPersistentBoolFlag("quiet", "quiet", true).shortForm('q');
    root.addPersistentBoolFlag("yes", "yes").shortForm('y');
    Command& list = root.addCommand({.name = "list", .shortHelp = "list", .version = "1", .action = noop});
    list.addTextFlag("id", "id");
    list.addBoolFlag("nocache", "nocache");
    list.addTextFlag("output", "format", "text").shortForm('o').oneOf({"text", "json"});
    Command& update = root.addCommand({.name = "update", .shortHelp = "update", .action = noop});
    update.addTextFlag("search", "local search");
  }
};

struct Case {
  std::vector<std::string> args;
  std::string command;
  std::map<std::string, std::string> given;  // flags given, with their values
  std::vector<std::string> positional;
};

class ParseOk : public testing::TestWithParam<Case> {};

TEST_P(ParseOk, FindsCommandFlagsAndWords) {
  Tree tree;
  const Case& c = GetParam();
  auto result = parseCommandLine(tree.root, c.args);
  ASSERT_TRUE(std::holds_alternative<Invocation>(result)) << std::get<ParseError>(result).message;
  const auto& inv = std::get<Invocation>(result);
  EXPECT_EQ(inv.command().name(), c.command);
  std::map<std::string, std::string> given;
  for (const auto& v : inv.values())
    if (v.given) given[v.flag->name] = v.text;
  EXPECT_EQ(given, c.given);
  EXPECT_EQ(inv.args(), c.positional);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseOk,
    testing::Values(
        Case{{}, "tool", {}, {}}, Case{{"list"}, "list", {}, {}},
        Case{{"list", "--id", "x"}, "list", {{"id", "x"}}, {}},
        Case{{"list", "--id=x=y"}, "list", {{"id", "x=y"}}, {}},
        Case{{"list", "--id="}, "list", {{"id", ""}}, {}},
        Case{{"list", "-s", "v"}, "list", {{"search", "v"}}, {}},
        Case{{"list", "-sv"}, "list", {{"search", "v"}}, {}},
        Case{{"list", "-s=v"}, "list", {{"search", "v"}}, {}},
        // flags before the command word, including one whose value looks like a command
        Case{{"-s", "list", "list"}, "list", {{"search", "list"}}, {}},
        Case{{"--search", "update", "list"}, "list", {{"search", "update"}}, {}},
        Case{{"-q", "list"}, "list", {{"quiet", "true"}}, {}},
        // extra words anywhere are kept aside and ignored
        Case{{"list", "a", "--id", "x", "b"}, "list", {{"id", "x"}}, {"a", "b"}},
        Case{{"list", "list"}, "list", {}, {"list"}}, Case{{"list", "-"}, "list", {}, {"-"}},
        // booleans: bare is true, a value only with "="
        Case{{"list", "-q"}, "list", {{"quiet", "true"}}, {}},
        Case{{"list", "-q=false"}, "list", {{"quiet", "false"}}, {}},
        Case{{"list", "--quiet=F"}, "list", {{"quiet", "false"}}, {}},
        Case{{"list", "--nocache=1"}, "list", {{"nocache", "true"}}, {}},
        Case{{"list", "-q", "false"}, "list", {{"quiet", "true"}}, {"false"}},
        Case{{"list", "-qy"}, "list", {{"quiet", "true"}, {"yes", "true"}}, {}},
        Case{{"list", "-qys", "v"}, "list", {{"quiet", "true"}, {"yes", "true"}, {"search", "v"}}, {}},
        // a text flag takes the next word whatever it looks like
        Case{{"list", "--id", "--nocache"}, "list", {{"id", "--nocache"}}, {}},
        // the last of repeated flags wins
        Case{{"list", "--id", "a", "--id", "b"}, "list", {{"id", "b"}}, {}},
        // a flag of fixed values takes any of them
        Case{{"list", "-o", "json"}, "list", {{"output", "json"}}, {}},
        Case{{"list", "--output=text"}, "list", {{"output", "text"}}, {}},
        // "--" ends the flags
        Case{{"list", "--", "--id", "x"}, "list", {}, {"--id", "x"}},
        // the local --search of update replaces the persistent one
        Case{{"update", "--search", "x"}, "update", {{"search", "x"}}, {}}));

struct ErrorCase {
  std::vector<std::string> args;
  std::string message;
  ParseError::Kind kind = ParseError::Kind::BadFlag;
};

class ParseFails : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseFails, WithMessage) {
  Tree tree;
  auto result = parseCommandLine(tree.root, GetParam().args);
  ASSERT_TRUE(std::holds_alternative<ParseError>(result));
  EXPECT_EQ(std::get<ParseError>(result).message, GetParam().message);
  EXPECT_EQ(std::get<ParseError>(result).kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseFails,
    testing::Values(
        ErrorCase{{"list", "--bogus"}, "unknown flag: --bogus"},
        ErrorCase{{"list", "--bogus=1"}, "unknown flag: --bogus"},
        ErrorCase{{"list", "-x"}, "unknown shorthand flag: 'x' in -x"},
        ErrorCase{{"list", "-qx"}, "unknown shorthand flag: 'x' in -qx"},
        ErrorCase{{"list", "-qfalse"}, "unknown shorthand flag: 'f' in -qfalse"},
        ErrorCase{{"update", "-s", "x"}, "unknown shorthand flag: 's' in -s"},
        ErrorCase{{"list", "--id"}, "flag needs an argument: --id"},
        ErrorCase{{"list", "-s"}, "flag needs an argument: 's' in -s"},
        ErrorCase{{"list", "---id"}, "bad flag syntax: ---id"},
        ErrorCase{{"list", "--quiet=yes"},
                  "invalid argument \"yes\" for \"-q, --quiet\" flag: parsing \"yes\": invalid syntax"},
        ErrorCase{{"list", "-o", "yaml"},
                  "invalid argument \"yaml\" for \"-o, --output\" flag: must be one of text, json"},
        ErrorCase{{"list", "--output="},
                  "invalid argument \"\" for \"-o, --output\" flag: must be one of text, json"},
        ErrorCase{{"foo"}, "unknown command \"foo\" for \"tool\"", ParseError::Kind::UnknownCommand},
        ErrorCase{
            {"-q", "foo", "list"}, "unknown command \"foo\" for \"tool\"", ParseError::Kind::UnknownCommand},
        // after "--" no word names a command
        ErrorCase{{"--", "list"},
                  "unknown command \"list\" for \"tool\"\n\nDid you mean this?\n\tlist\n",
                  ParseError::Kind::UnknownCommand}));

TEST(Suggestions, NearNamesAndPrefixes) {
  Tree tree;
  EXPECT_EQ(suggestionsFor(tree.root, "lsit"), "\n\nDid you mean this?\n\tlist\n");
  EXPECT_EQ(suggestionsFor(tree.root, "LIST"), "\n\nDid you mean this?\n\tlist\n");
  EXPECT_EQ(suggestionsFor(tree.root, "up"), "\n\nDid you mean this?\n\tupdate\n");
  EXPECT_EQ(suggestionsFor(tree.root, "zzzzz"), "");
  tree.root.addCommand({.name = "lost", .action = noop});
  EXPECT_EQ(suggestionsFor(tree.root, "lst"), "\n\nDid you mean this?\n\tlist\n\tlost\n");
  tree.root.addCommand({.name = "lust", .action = noop, .hidden = true});
  EXPECT_EQ(suggestionsFor(tree.root, "lst"), "\n\nDid you mean this?\n\tlist\n\tlost\n");
}

TEST(Invocation, ReadsDefaultsAndRejectsUnknownNames) {
  Tree tree;
  auto result = parseCommandLine(tree.root, {"list", "--id", "7"});
  const auto& inv = std::get<Invocation>(result);
  EXPECT_EQ(inv.text("id"), "7");
  EXPECT_TRUE(inv.given("id"));
  EXPECT_TRUE(inv.boolean("quiet"));  // default of an inherited flag
  EXPECT_FALSE(inv.given("quiet"));
  EXPECT_FALSE(inv.boolean("nocache"));
  EXPECT_THROW(inv.text("nosuchflag"), std::logic_error);
}

}  // namespace
}  // namespace morvath::cmd
