#include "docgen/manual_page.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "core/strprintf.hpp"
#include "docgen/readme_tables.hpp"

namespace morvath::cmd {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::string_view(" \t\r").find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  while (!text.empty() && std::string_view(" \t\r").find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

// Text for a roff line: backslashes and non-ASCII characters escaped, minus
// signs of flags kept as such, and no line starting with a control character.
std::string escaped(std::string_view text, bool minus = false) {
  std::string e;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      e += "\\e";
    } else if (c == '-' && minus) {
      e += "\\-";
    } else if (c < 0x80) {
      e += static_cast<char>(c);
    } else {
      // One UTF-8 sequence as \[uXXXX]; a stray byte becomes "?" (every
      // output device has that glyph, not all have U+FFFD).
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
      std::uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
      for (int k = 0; k < extra; ++k) {
        if (i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
          extra = -1;
          break;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
      }
      e += extra < 0 ? std::string("?") : strprintf("\\[u%04X]", cp);
    }
  }
  if (!e.empty() && (e.front() == '.' || e.front() == '\'')) e.insert(0, "\\&");
  return e;
}

// Markdown of a README cell or item: `code` in bold, the rest as text.
std::string fromMarkdown(std::string_view text) {
  std::string r;
  bool code = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '`') continue;
    const std::string_view piece = text.substr(start, i - start);
    r += code ? "\\fB" + escaped(piece, true) + "\\fR" : escaped(piece);
    code = !code;
    start = i + 1;
  }
  if (r.starts_with("\\&")) return r;
  return !r.empty() && (r.front() == '.' || r.front() == '\'') ? "\\&" + r : r;
}

// A help text as paragraphs: blank lines separate them, lines starting with
// "* " or "- " are list items, lines indented by blanks (examples) are kept
// as they are, other lines are joined and refilled.
std::string paragraphs(std::string_view help) {
  enum class Kind { Text, Item, Literal };
  std::string r;
  std::string pending;
  Kind kind = Kind::Text;
  auto flush = [&] {
    if (pending.empty()) return;
    if (kind == Kind::Literal)
      r += ".PP\n.nf\n" + pending + ".fi\n";
    else
      r += (kind == Kind::Item ? ".IP \\(bu 2\n" : ".PP\n") + escaped(pending) + "\n";
    pending.clear();
  };
  while (!help.empty()) {
    const auto end = help.find('\n');
    const std::string_view raw = help.substr(0, end);
    const std::string_view line = trimmed(raw);
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    const Kind next = line.starts_with("* ") || line.starts_with("- ") ? Kind::Item
                      : raw.starts_with("  ")                          ? Kind::Literal
                                                                       : Kind::Text;
    if (line.empty() || next == Kind::Item || next != kind) {
      flush();
      kind = next;
    }
    if (line.empty()) continue;
    if (kind == Kind::Literal) {
      pending += escaped(raw.substr(2)) + "\n";
    } else {
      if (!pending.empty()) pending += ' ';
      pending += kind == Kind::Item ? trimmed(line.substr(2)) : line;
    }
  }
  flush();
  return r;
}

std::string flagEntries(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string r;
  for (const Flag* f : flags) {
    r += ".TP\n";
    if (f->shorthand != 0) r += "\\fB\\-" + escaped(std::string(1, f->shorthand), true) + "\\fR, ";
    r += "\\fB\\-\\-" + escaped(f->name, true) + "\\fR";
    if (!f->isBool) r += " \\fIvalue\\fR";
    r += "\n" + escaped(f->help);
    if (!f->choices.empty()) {
      std::string choices;
      for (const auto& c : f->choices) choices += (choices.empty() ? "" : ", ") + c;
      r += " (one of " + escaped(choices) + ")";
    }
    if (f->isBool ? f->defaultValue == "true" : !f->defaultValue.empty())
      r += " (default " + escaped(f->defaultValue) + ")";
    if (f->required) r += " (required)";
    r += "\n";
  }
  return r;
}

std::string commandSection(const Command& command) {
  std::string synopsis = command.path();
  if (!command.info().arguments.empty()) {
    std::string words;
    for (const auto& w : command.info().arguments) words += (words.empty() ? "" : "|") + w;
    synopsis += command.name() == "help" ? " [command]" : " " + words;
  }
  std::string r = ".SS \"" + escaped(synopsis, true) + " [flags]\"\n";
  const std::string& about =
      command.info().longHelp.empty() ? command.info().shortHelp : command.info().longHelp;
  r += paragraphs(about);
  auto own = command.ownFlags();
  std::erase_if(own, [](const Flag* f) { return f->name == "help"; });  // said once, under the global flags
  if (!own.empty()) r += ".PP\nFlags:\n" + flagEntries(own);
  return r;
}

}  // namespace

std::string manualPage(const Command& root, std::string_view readme, std::string_view version) {
  const std::string name = root.name();
  std::string r;
  r += ".\\\" Generated from the command table and the README; do not edit.\n";
  r += ".TH " +
       [&] {
         std::string upper = name;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }() +
       " 1 \"\" \"" + escaped(name + " " + std::string(version)) + "\" \"User Commands\"\n";
  // Flags and names must stay whole to be found: no hyphenation, ragged right.
  r += ".nh\n.ad l\n";
  r += ".SH NAME\n" + name + " \\- " + escaped(root.info().shortHelp) + "\n";
  r += ".SH SYNOPSIS\n.B " + name + "\n.I command\n.RI [ flags ]\n";
  r += ".SH DESCRIPTION\n" + paragraphs(root.info().longHelp);

  std::vector<const Command*> commands;
  for (const auto& c : root.children())
    if (!c->info().hidden) commands.push_back(c.get());
  std::sort(commands.begin(), commands.end(),
            [](const Command* a, const Command* b) { return a->name() < b->name(); });
  r += ".SH COMMANDS\n";
  for (const Command* c : commands) r += commandSection(*c);

  r += ".SH \"GLOBAL FLAGS\"\nEvery command accepts these flags; \\fB\\-h\\fR, \\fB\\-\\-help\\fR shows a "
       "command's help.\n" +
       flagEntries(root.ownFlags());

  r += ".SH SETTINGS\n";
  r +=
      "Each setting is looked up in this order: the flag bound to it, if given on the command line; the "
      "environment variable named after the key in upper case; the configuration file; the flag's default.\n";
  for (const auto& row : readmeTable(readme, "Configuration")) {
    if (row.size() < 4) continue;
    r += ".TP\n" + fromMarkdown(row[0]);
    if (!row[1].empty()) r += " (" + fromMarkdown(row[1]) + ")";
    r += "\n" + fromMarkdown(row[3]);
    if (!row[2].empty()) r += "\nDefault: " + fromMarkdown(row[2]) + ".";
    r += "\n";
  }

  r += ".SH \"EXIT STATUS\"\n";
  for (const auto& item : readmeList(readme, "Exit statuses")) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    r += ".TP\n.B " + escaped(trimmed(std::string_view(item).substr(0, colon))) + "\n" +
         fromMarkdown(trimmed(std::string_view(item).substr(colon + 1))) + "\n";
  }

  r += ".SH FILES\n";
  r += ".TP\n\\fI$HOME/." + name + ".yaml\\fR\nThe configuration file (also \\fI." + name +
       ".json\\fR, \\fI.toml\\fR, \\fI.ini\\fR and other formats, in the home directory, then in the working "
       "directory).\n";
  r += ".TP\n\\fI<cache\\-dir>/.accounts.cache\\fR\nThe cached account list.\n";
  r += ".SH \"SEE ALSO\"\n";
  r += "The completion scripts: \\fB" + name + " completion bash\\fR, \\fBzsh\\fR, \\fBfish\\fR.\n";
  return r;
}

}  // namespace morvath::cmd
