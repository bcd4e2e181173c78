#include "cmd/cli/help.hpp"

#include <algorithm>
#include <cctype>

#include "cmd/cli/parser.hpp"
#include "core/quote.hpp"

namespace morvath::cmd {
namespace {

std::string trimTrailingSpace(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// One line per flag in name order: short and long form, value type, help and default.
std::string flagTable(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::string> heads;
  size_t width = 0;
  for (const Flag* f : flags) {
    std::string head =
        f->shorthand != 0 ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    if (!f->isBool) head += " string";
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  std::string table;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    std::string line = heads[i] + std::string(width - heads[i].size() + 3, ' ') + f.help;
    if (f.isBool && f.defaultValue == "true") line += " (default true)";
    if (!f.isBool && !f.defaultValue.empty()) line += " (default " + quoteText(f.defaultValue) + ")";
    if (f.required) line += " (required)";
    table += trimTrailingSpace(line) + "\n";
  }
  return table;
}

}  // namespace

std::string usageText(const Command& command) {
  const bool runnable = command.info().action != nullptr || command.name() == "help";
  const bool hasChildren = !command.children().empty();
  std::string text = "Usage:";
  if (runnable) {
    text += "\n  " + command.path();
    if (command.name() == "help") text += " [command]";
    text += " [flags]";
  }
  if (hasChildren) text += "\n  " + command.path() + " [command]";
  if (hasChildren) {
    std::vector<const Command*> children;
    size_t width = 11;
    for (const auto& c : command.children()) {
      if (c->info().hidden) continue;
      children.push_back(c.get());
      width = std::max(width, c->name().size());
    }
    std::sort(children.begin(), children.end(),
              [](const Command* a, const Command* b) { return a->name() < b->name(); });
    text += "\n\nAvailable Commands:";
    for (const Command* c : children)
      text += "\n  " + c->name() + std::string(width - c->name().size() + 1, ' ') + c->info().shortHelp;
  }
  if (auto own = command.ownFlags(); !own.empty()) text += "\n\nFlags:\n" + trimTrailingSpace(flagTable(own));
  if (auto inherited = command.inheritedFlags(); !inherited.empty())
    text += "\n\nGlobal Flags:\n" + trimTrailingSpace(flagTable(inherited));
  if (hasChildren)
    text += "\n\nUse \"" + command.path() + " [command] --help\" for more information about a command.";
  return text + "\n";
}

std::string helpText(const Command& command) {
  const std::string& about =
      command.info().longHelp.empty() ? command.info().shortHelp : command.info().longHelp;
  std::string text;
  if (!about.empty()) text = trimTrailingSpace(about) + "\n\n";
  return text + usageText(command);
}

std::string versionText(const Command& command) {
  return command.name() + " version " + command.info().version + "\n";
}

}  // namespace morvath::cmd
