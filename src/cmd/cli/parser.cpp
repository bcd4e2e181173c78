#include "cmd/cli/parser.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/ascii.hpp"
#include "core/quote.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"

namespace morvath::cmd {
namespace {

const Flag* byName(const std::vector<const Flag*>& flags, std::string_view name) {
  for (const Flag* f : flags)
    if (f->name == name) return f;
  return nullptr;
}

const Flag* byShorthand(const std::vector<const Flag*>& flags, char c) {
  for (const Flag* f : flags)
    if (f->shorthand == c) return f;
  return nullptr;
}

// The positional words of args for the flags of `command`: a flag written
// without "=" that takes a value swallows the next word. "--" ends the search.
std::vector<std::string> nonFlagWords(const Command& command, const std::vector<std::string>& args) {
  const auto flags = command.flagSet();
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (s.size() > 2 && s.starts_with("--")) {
      const Flag* f = byName(flags, s.substr(2));
      if (s.find('=') == std::string::npos && (f == nullptr || !f->isBool)) ++i;
    } else if (s.size() > 1 && s[0] == '-') {
      const Flag* f = byShorthand(flags, s[1]);
      if (s.size() == 2 && (f == nullptr || !f->isBool)) ++i;
    } else {
      words.push_back(s);
    }
  }
  return words;
}

// args without the first occurrence of the command word `word` (not one taken as a flag's value).
std::vector<std::string> withoutWord(const Command& command, const std::vector<std::string>& args,
                                     const std::string& word) {
  const auto flags = command.flagSet();
  std::vector<std::string> rest;
  bool removed = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (!removed && s == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      return rest;
    }
    if (!removed && s == word) {
      removed = true;
      continue;
    }
    rest.push_back(s);
    if (removed) continue;
    bool takesNext = false;
    if (s.size() > 2 && s.starts_with("--")) {
      const Flag* f = byName(flags, s.substr(2));
      takesNext = s.find('=') == std::string::npos && (f == nullptr || !f->isBool);
    } else if (s.size() == 2 && s[0] == '-') {
      const Flag* f = byShorthand(flags, s[1]);
      takesNext = f == nullptr || !f->isBool;
    }
    if (takesNext && i + 1 < args.size()) rest.push_back(args[++i]);
  }
  return rest;
}

std::string charQuote(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return c == '\'' ? "'\\''" : std::string("'") + c + "'";
  return strprintf("'\\x%02x'", static_cast<unsigned char>(c));
}

std::string flagLabel(const Flag& f) {
  return f.shorthand != 0 ? strprintf("-%c, --%s", f.shorthand, f.name.c_str()) : "--" + f.name;
}

std::optional<std::string> boolText(std::string_view value) {
  const auto spelled = settings::boolSpelling(value);
  if (!spelled) return std::nullopt;
  return *spelled ? "true" : "false";
}

class FlagParser {
 public:
  explicit FlagParser(const Command& command) : command_(command), flags_(command.flagSet()) {
    for (const Flag* f : flags_) values_.push_back({f, f->defaultValue, false});
  }

  // nullopt on success, else the error message.
  std::optional<std::string> parse(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& s = args[i];
      if (s == "--") {
        positional_.insert(positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        break;
      }
      std::optional<std::string> error;
      if (s.starts_with("--")) {
        error = parseLong(s.substr(2), args, i);
      } else if (s.size() > 1 && s[0] == '-') {
        error = parseShorts(s.substr(1), args, i);
      } else {
        positional_.push_back(s);
      }
      if (error) return error;
    }
    return std::nullopt;
  }

  Invocation result() && { return Invocation(command_, std::move(values_), std::move(positional_)); }

 private:
  std::optional<std::string> set(const Flag& flag, const std::string& value) {
    std::string text = value;
    if (flag.isBool) {
      auto parsed = boolText(value);
      if (!parsed)
        return strprintf("invalid argument %s for %s flag: parsing %s: invalid syntax",
                         quoteText(value).c_str(), quoteText(flagLabel(flag)).c_str(),
                         quoteText(value).c_str());
      text = *parsed;
    }
    if (!flag.choices.empty() &&
        std::find(flag.choices.begin(), flag.choices.end(), text) == flag.choices.end()) {
      std::string allowed;
      for (const auto& c : flag.choices) allowed += (allowed.empty() ? "" : ", ") + c;
      return strprintf("invalid argument %s for %s flag: must be one of %s", quoteText(value).c_str(),
                       quoteText(flagLabel(flag)).c_str(), allowed.c_str());
    }
    for (auto& v : values_) {
      if (v.flag == &flag) {
        v.text = text;
        v.given = true;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> parseLong(const std::string& body, const std::vector<std::string>& args,
                                       size_t& i) {
    if (body.empty() || body[0] == '-' || body[0] == '=') return "bad flag syntax: --" + body;
    const auto eq = body.find('=');
    const std::string name = body.substr(0, eq);
    const Flag* flag = byName(flags_, name);
    if (flag == nullptr) return "unknown flag: --" + name;
    if (eq != std::string::npos) return set(*flag, body.substr(eq + 1));
    if (flag->isBool) return set(*flag, "true");
    if (i + 1 < args.size()) return set(*flag, args[++i]);
    return "flag needs an argument: --" + name;
  }

  // -abc: each letter a flag; a flag taking a value takes the rest of the word
  // (-svalue), the text after "=" (-s=value) or the next word (-s value).
  std::optional<std::string> parseShorts(const std::string& shorts, const std::vector<std::string>& args,
                                         size_t& i) {
    std::string_view rest = shorts;
    while (!rest.empty()) {
      const char c = rest[0];
      const Flag* flag = byShorthand(flags_, c);
      if (flag == nullptr)
        return strprintf("unknown shorthand flag: %s in -%s", charQuote(c).c_str(), shorts.c_str());
      if (rest.size() >= 2 && rest[1] == '=') return set(*flag, std::string(rest.substr(2)));
      if (flag->isBool) {
        if (auto error = set(*flag, "true")) return error;
        rest.remove_prefix(1);
        continue;
      }
      if (rest.size() > 1) return set(*flag, std::string(rest.substr(1)));
      if (i + 1 < args.size()) return set(*flag, args[++i]);
      return strprintf("flag needs an argument: %s in -%s", charQuote(c).c_str(), shorts.c_str());
    }
    return std::nullopt;
  }

  const Command& command_;
  std::vector<const Flag*> flags_;
  std::vector<Invocation::Value> values_;
  std::vector<std::string> positional_;
};

size_t levenshtein(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string suggestionsFor(const Command& command, const std::string& typed) {
  const std::string wanted = asciiLower(typed);
  std::string found;
  for (const auto& child : command.children()) {
    const std::string name = asciiLower(child->name());
    if (child->name() == "help" || child->info().hidden) continue;
    if (levenshtein(wanted, name) <= 2 || name.starts_with(wanted)) found += "\t" + child->name() + "\n";
  }
  return found.empty() ? "" : "\n\nDid you mean this?\n" + found;
}

ParseResult parseCommandLine(const Command& root, const std::vector<std::string>& args) {
  const Command* command = &root;
  std::vector<std::string> rest = args;
  for (;;) {
    const auto words = nonFlagWords(*command, rest);
    if (words.empty()) break;
    const Command* next = command->child(words.front());
    if (next == nullptr) break;
    rest = withoutWord(*command, rest, words.front());
    command = next;
  }

  FlagParser parser(*command);
  if (auto error = parser.parse(rest)) return ParseError{ParseError::Kind::BadFlag, command, *error};
  Invocation invocation = std::move(parser).result();
  // A command with subcommands and no action of its own takes no words.
  if (!command->children().empty() && command->info().action == nullptr && !invocation.args().empty()) {
    const std::string& typed = invocation.args().front();
    return ParseError{ParseError::Kind::UnknownCommand, command,
                      strprintf("unknown command %s for %s%s", quoteText(typed).c_str(),
                                quoteText(command->path()).c_str(), suggestionsFor(*command, typed).c_str())};
  }
  return invocation;
}

}  // namespace morvath::cmd
