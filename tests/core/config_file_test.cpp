/*
 * Writes small configuration files into a temporary directory and reads them back with
 * readConfigFile. The part of the file name after the last dot selects the format. A successful
 * read gives the top-level scalars as text, and separately the names of keys that hold lists or
 * nested tables; a failed read gives an error whose text the tests compare. Further tests cover
 * the limits on file type, size, nesting and alias expansion, and make sure that broken values
 * stay out of the messages.
 */
#include "core/config_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace morvath {
namespace {

// The error text of a read, empty when it succeeded.
std::string errorText(const Result<ConfigFile>& read) {
  return read ? std::string() : lastLine(read.error());
}

namespace fs = std::filesystem;
using Values = std::map<std::string, std::string>;

// Gives each test a directory of its own, so files of the same name in different tests cannot
// meet.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and dir_ can be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "morvath-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps bytes such as "\r\n" as given. The stream is a temporary, so the file is
  // closed before the path is returned, and a second write to the same name replaces the content.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path dir_;
};

// One file and what reading it must give. The name matters as much as the content, since it
// selects the parser.
struct FormatCase {
  std::string name;
  std::string content;
  Values expected;
  // Names of the keys whose value is a list or table; they must not appear in expected. Left out
  // where the format has none.
  std::set<std::string> structured = {};
};

// Keys keep their spelling and case, and numbers keep their form, so 0x1F stays 0x1F in YAML and
// HCL. A JSON null and an empty YAML value are left out altogether, while an empty value in
// properties or dotenv is kept as empty text.
TEST_F(ConfigFileTest, ReadsTopLevelKeysOfEveryFormat) {
  // Used in the INI case to check that a long value arrives uncut.
  const std::string longValue(300, 'x');
  // Details worth knowing before changing a parser: unquoted YAML booleans become lower case, but
  // "True" in quotes and the word yes stay as written. In properties, a doubled backslash at the
  // end of a line is a literal backslash, not a continuation, and a surrogate pair joins into one
  // character. In HCL, brackets inside strings do not close a list, and a heredoc loses its final
  // newline. In dotenv, # starts a comment only after a blank, and single quotes keep escapes as
  // they are. INI keys in a section get its name and a dot in front.
  const FormatCase cases[] = {
      {".morvath.json",
       R"({"cyberarkurl": "https://vault.example", "Debug": true, "quiet": false, "port": 8443,
           "ratio": 1.5, "nested": {"a": [1, "b"]}, "nothing": null})",
       {{"cyberarkurl", "https://vault.example"},
        {"Debug", "true"},
        {"quiet", "false"},
        {"port", "8443"},
        {"ratio", "1.5"}},
       {"nested"}},
      {".morvath.toml",
       "# comment\nSafe = \"AWS-Root\"\ndebug = true\nport = 8443\nratio = 2.5\nlist = [1, 2]\n"
       "[section]\ninner = \"x\"\n",
       {{"Safe", "AWS-Root"}, {"debug", "true"}, {"port", "8443"}, {"ratio", "2.5"}},
       {"list", "section"}},
      {".morvath.yaml",
       "username: alice\nDebug: True\nquiet: FALSE\nquoted: \"True\"\nyes_word: yes\nport: 0x1F\n"
       "empty:\nnested: {a: 1}\nlist:\n  - one\n  - two\n",
       {{"username", "alice"},
        {"Debug", "true"},
        {"quiet", "false"},
        {"quoted", "True"},
        {"yes_word", "yes"},
        {"port", "0x1F"}},
       {"nested", "list"}},
      {"settings.yml", "safe: S1\n", {{"safe", "S1"}}},
      {".morvath.properties",
       "# comment\n! also a comment\n  username = bob\nsafe:Vault A\ncache-dir /tmp/c\n"
       "key\\ with\\=odd = v\nmulti = one, \\\n     two\ntab = a\\tb\\u00e9\\uD83D\\uDE00\n"
       "trailing = 1\\\\\nempty\n",
       {{"username", "bob"},
        {"safe", "Vault A"},
        {"cache-dir", "/tmp/c"},
        {"key with=odd", "v"},
        {"multi", "one, two"},
        {"tab", "a\tb\u00e9\U0001F600"},
        {"trailing", "1\\"},
        {"empty", ""}}},
      {"a.props", "k=v\r\nk2=v2", {{"k", "v"}, {"k2", "v2"}}},
      {"a.prop", "k: v", {{"k", "v"}}},
      {".morvath.hcl",
       "# comment\n// comment\n/* block\n comment */\ncyberarkurl = \"https://v.example/\\\"x\\\"\"\n"
       "debug = true\nport = 8443\nratio = -1.5e3\nmask = 0x1F\n\"quoted key\" = \"q\"\nlist = [1, \"]\", {a "
       "= 2}]\n"
       "obj = { a = \"}\" }\nprovider \"aws\" {\n  region = \"x\"\n  inner { a = 1 }\n}\n"
       "text = <<EOT\nline one\nline two\nEOT\nindented = <<-EOT\n  kept\n  EOT\nlast = \"é\\u00e9\" # "
       "tail\n",
       {{"cyberarkurl", "https://v.example/\"x\""},
        {"debug", "true"},
        {"port", "8443"},
        {"ratio", "-1.5e3"},
        {"mask", "0x1F"},
        {"quoted key", "q"},
        {"text", "line one\nline two"},
        {"indented", "  kept"},
        {"last", "éé"}},
       {"list", "obj", "provider"}},
      {".morvath.dotenv",
       "# comment\nUSERNAME=carol\nexport SAFE = 'AWS Root #1'\nPASSWORD=\"p\\\"w\\nx\" # note\n"
       "SEARCH=a#b\nCACHE-DIR=/tmp/c   # note\nEMPTY=\nHASH= #only comment\n"
       "MULTI=\"one\ntwo\"\nRAW='a\\nb'\n",
       {{"USERNAME", "carol"},
        {"SAFE", "AWS Root #1"},
        {"PASSWORD", "p\"w\nx"},
        {"SEARCH", "a#b"},
        {"CACHE-DIR", "/tmp/c"},
        {"EMPTY", ""},
        {"HASH", ""},
        {"MULTI", "one\ntwo"},
        {"RAW", "a\\nb"}}},
      {"x.env", "A=1\n", {{"A", "1"}}},
      {".morvath.ini",
       "; comment\n# comment\nusername = dave\nDebug=true\nlong = " + longValue +
           "\n[vault]\nurl = https://v.example ; inline comment\n  indented = 1\n",
       {{"username", "dave"},
        {"Debug", "true"},
        {"long", longValue},
        {"vault.url", "https://v.example"},
        {"vault.indented", "1"}}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = readConfigFile(write(c.name, c.content));
    EXPECT_EQ(errorText(result), "");
    // Stops here on a failed read, because value() below needs a successful one.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().values, c.expected);
    EXPECT_EQ(result.value().structured, c.structured);
  }
}

// A file without content, with only a comment or with a bare document marker counts as an empty
// mapping, unlike a top-level list, which is an error.
TEST_F(ConfigFileTest, EmptyYamlIsValid) {
  for (const std::string content : {"", "# only a comment\n", "---\n"}) {
    const auto result = readConfigFile(write(".morvath.yaml", content));
    EXPECT_EQ(errorText(result), "");
    // The && keeps value() from being called on a failed read.
    EXPECT_TRUE(result.ok() && result.value().values.empty());
  }
}

struct ErrorCase {
  std::string name;
  std::string content;
  std::string expected;  // a part of the error text
};

// The type is matched with its case, so "JSON" is refused, and a name such as ".morvath" yields
// the type "morvath". Line numbers in messages count from 1.
TEST_F(ConfigFileTest, ReportsUnsupportedTypesAndParseFailures) {
  const ErrorCase cases[] = {
      {"settings.xml", "<a/>", "Unsupported Config Type \"xml\""},
      {"noextension", "a=1", "Unsupported Config Type \"\""},
      {".morvath", "a=1", "Unsupported Config Type \"morvath\""},
      {"upper.JSON", "{}", "Unsupported Config Type \"JSON\""},
      {"bad.json", "{\"a\": 1,", "is not valid JSON: "},
      {"array.json", "[1]", "top level is not an object"},
      {"bad.toml", "a = \n", "is not valid TOML: line 1"},
      {"bad.yaml", "a: [1, 2\n", "is not valid YAML: line "},
      {"list.yaml", "- a\n- b\n", "top level is not a mapping"},
      {"bad.ini", "a = 1\nno separator here\n", "is not valid INI: line 2"},
      {"bad.properties", "a = \\u12G4\n", "is not valid properties: line 1: malformed \\uXXXX"},
      {"quote.env", "A=1\nB=\"open\n", "is not valid dotenv: line "},
      {"noequals.env", "A=1\nB\n", "is not valid dotenv: line 2"},
      {"after.env", "A='x' y\n", "line 1: unexpected text after the quoted value"},
      {"string.hcl", "a = \"open\nb = 1\n", "is not valid HCL: line 1: unterminated string"},
      {"word.hcl", "a = 1\nb = bare\n", "is not valid HCL: line 2: expected a string"},
      {"number.hcl", "a = 1.\n", "is not valid HCL: line 1: expected a string"},
      {"exponent.hcl", "a = 1e\n", "is not valid HCL: line 1: expected a string"},
      {"bracket.hcl", "a = [1, 2\n", "unclosed bracket"},
      {"comment.hcl", "/* open\n", "unterminated /* comment"},
      // The last line has no newline: the reader must not step past the end.
      {"heredoc.hcl", "a = 1\nb = <<EOT\nno end", "is not valid HCL: line 3: unterminated heredoc"},
      {"escape.properties", "a = 1\nb = \\u12\n", "line 2: malformed \\uXXXX"},
      // A broken value must not be quoted back: it may be the vault password.
      {"secret.json", "{\"password\": hunter2}", "is not valid JSON: "},
      {"overflow.json", "{\"password\": 31337e999999}", "is not valid JSON: number overflow"},
      {"secret2.json", "{\"password\": \"hunter2\n\"}", "is not valid JSON: "},
      {"secret.toml", "password = hunter2\n", "is not valid TOML: "},
      {"secret3.toml", "password = \"x\"hunter2\"\n", "is not valid TOML: "},
      {"secret2.toml", "password = \"hunter2\\q\"\n", "is not valid TOML: "},
      {"secret.yaml", "password: [hunter2, x\n", "is not valid YAML: "},
      {"secret.hcl", "password = hunter2\n", "is not valid HCL: "},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = readConfigFile(write(c.name, c.content));
    EXPECT_NE(errorText(result).find(c.expected), std::string::npos) << errorText(result);
    // Pieces of the broken values above, such as 31337 from the number that overflows. They are
    // looked for in every case, so a parser message passed on with its excerpt of the input would
    // fail here.
    for (const char* piece : {"hunter", "'h", "\\q", "31337"}) {
      EXPECT_EQ(errorText(result).find(piece), std::string::npos) << errorText(result);
    }
    EXPECT_FALSE(result.ok());
  }
}

TEST_F(ConfigFileTest, ReportsFilesThatCannotBeRead) {
  const std::string missing = (dir_ / "missing.yaml").string();
  EXPECT_EQ(errorText(readConfigFile(missing)), "cannot read \"" + missing + "\": No such file or directory");
  fs::create_directory(dir_ / "dir.json");
  EXPECT_EQ(errorText(readConfigFile((dir_ / "dir.json").string())),
            "cannot read \"" + (dir_ / "dir.json").string() + "\": not a regular file");
}

// A FIFO would block the open or the read for ever, a device might never end.
TEST_F(ConfigFileTest, RefusesWhatIsNotARegularFileOfAtMostOneMebibyte) {
  const std::string fifo = (dir_ / "fifo.yaml").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(errorText(readConfigFile(fifo)), "cannot read \"" + fifo + "\": not a regular file");
  // The link itself is harmless to open, so this also shows that the type is checked on the target
  // and not on the name.
  fs::create_symlink("/dev/zero", dir_ / "zero.yaml");  // would never end
  // The reason starts 16 characters after the length of the path: 13 for the words and quote
  // before it, 3 for the quote, colon and blank after it.
  EXPECT_EQ(errorText(readConfigFile((dir_ / "zero.yaml").string())).find("not a regular file"),
            (dir_ / "zero.yaml").string().size() + 16);

  // The comment line is 9 bytes short of the limit: 2 for "# ", the limit less 12, and 1 for the
  // newline. With the 9 bytes of "safe: S1" and its newline the file is exactly full, and S12
  // makes it one byte too long.
  const std::string padding = "# " + std::string(kMaxConfigFileSize - 12, 'x') + "\n";
  EXPECT_EQ(errorText(readConfigFile(write("full.yaml", padding + "safe: S1\n"))), "");
  const std::string large = write("large.yaml", padding + "safe: S12\n");
  EXPECT_EQ(errorText(readConfigFile(large)), "cannot read \"" + large + "\": larger than 1 MiB");
}

// Readers that recurse per level would run out of stack on a deep file.
TEST_F(ConfigFileTest, RefusesNestingDeeperThan512LevelsInEveryFormat) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  // Builds the same kinds of nesting at any depth n. Dotted TOML keys and table headings are
  // included because each dot opens a further table without any bracket, so counting brackets
  // alone would miss them.
  const auto cases = [&](std::size_t n) {
    return std::vector<std::pair<std::string, std::string>>{
        {"a.json", "{\"a\": " + repeat("[", n) + repeat("]", n) + "}"},
        {"b.json", "{\"a\": " + repeat("{\"b\":", n) + "1" + repeat("}", n) + "}"},
        {"a.toml", "a = " + repeat("[", n) + repeat("]", n) + "\n"},
        {"b.toml", "a" + repeat(".a", n) + " = 1\n"},
        {"c.toml", "[a" + repeat(".a", n) + "]\nx = 1\n"},
        {"d.toml", "a = " + repeat("{b.b = ", n) + "1" + repeat("}", n) + "\n"},
        {"a.yaml", "a: " + repeat("[", n) + repeat("]", n) + "\n"},
        {"b.yaml", "a: " + repeat("{b: ", n) + "1" + repeat("}", n) + "\n"},
        {"a.hcl", "a = " + repeat("[", n) + repeat("]", n) + "\n"},
        {"b.hcl", "a " + repeat("{ b ", n) + repeat("}", n) + "\n"},
    };
  };
  for (const auto& [name, content] : cases(100000)) {
    const auto result = readConfigFile(write(name, content));
    EXPECT_NE(errorText(result).find("nested deeper than 512 levels"), std::string::npos)
        << name << ": " << errorText(result);
  }
  // Deep but within the bound: read, and the key noted as structured (the
  // TOML library allows arrays and inline tables 256 deep only).
  for (const auto& [name, content] : cases(200)) {
    // The d.toml case opens two tables per step, one for the braces and one for the dotted key, so
    // 200 steps make about 400 levels, still below 512.
    const auto result = readConfigFile(write(name, content));
    EXPECT_EQ(errorText(result), "") << name;
  }
}

// Each line lists the one before it ten times: a holds 10 values, b 100, and j would hold 10 to
// the power of 10. The file itself is tiny, so the size limit cannot stop it; the number of
// expanded values has to be bounded.
TEST_F(ConfigFileTest, YamlAliasesCannotExpandWithoutBound) {
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    const char previous = static_cast<char>(c - 1);
    // Starting with a std::string makes each + append; a plain char added to a literal would move
    // its pointer instead.
    laughs += std::string(1, c) + ": &" + c + " [*" + previous + ", *" + previous + ", *" + previous + ", *" +
              previous + ", *" + previous + ", *" + previous + ", *" + previous + ", *" + previous + ", *" +
              previous + ", *" + previous + "]\n";
  }
  const auto result = readConfigFile(write("laughs.yaml", laughs));
  EXPECT_NE(errorText(result).find("more than a million values"), std::string::npos) << errorText(result);
}

}  // namespace
}  // namespace morvath
