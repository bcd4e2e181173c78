#include "cmd/cli/completion_model.hpp"

#include <algorithm>

namespace morvath::cmd {
namespace {

ValueKind valueKind(const Flag& flag) {
  if (!flag.choices.empty()) return ValueKind::Choices;
  if (flag.name == "config") return ValueKind::File;
  if (flag.name == "cache-dir") return ValueKind::Directory;
  if (flag.name == "search") return ValueKind::Search;
  return ValueKind::Anything;
}

std::vector<CompletionFlag> flagsOf(const Command& command) {
  std::vector<CompletionFlag> flags;
  for (const Flag* f : command.flagSet()) {
    flags.push_back({.longName = f->name,
                     .shortName = f->shorthand,
                     .takesValue = !f->isBool,
                     .kind = f->isBool ? ValueKind::Anything : valueKind(*f),
                     .choices = f->choices,
                     .help = f->help});
  }
  std::sort(flags.begin(), flags.end(),
            [](const CompletionFlag& a, const CompletionFlag& b) { return a.longName < b.longName; });
  return flags;
}

void addOnce(std::vector<std::string>& into, const std::string& word) {
  if (std::find(into.begin(), into.end(), word) == into.end()) into.push_back(word);
}

void collectSpellings(CompletionModel& model, const std::vector<CompletionFlag>& flags) {
  for (const CompletionFlag& f : flags) {
    if (!f.takesValue) continue;
    std::vector<std::string> spellings = {"--" + f.longName};
    if (f.shortName != 0) spellings.push_back(std::string("-") + f.shortName);
    for (const auto& word : spellings) {
      addOnce(model.valueFlagWords, word);
      switch (f.kind) {
        case ValueKind::File:
          addOnce(model.fileFlagWords, word);
          break;
        case ValueKind::Directory:
          addOnce(model.directoryFlagWords, word);
          break;
        case ValueKind::Search:
          addOnce(model.searchFlagWords, word);
          break;
        case ValueKind::Choices: {
          auto known = std::find_if(model.choiceFlagWords.begin(), model.choiceFlagWords.end(),
                                    [&](const auto& entry) { return entry.first == word; });
          if (known == model.choiceFlagWords.end()) model.choiceFlagWords.emplace_back(word, f.choices);
          break;
        }
        case ValueKind::Anything:
          break;
      }
    }
  }
}

}  // namespace

CompletionModel completionModel(const Command& root) {
  CompletionModel model{.program = root.name(), .rootFlags = flagsOf(root)};
  collectSpellings(model, model.rootFlags);
  for (const auto& child : root.children()) {
    if (child->info().hidden) continue;
    model.commands.push_back({.name = child->name(),
                              .help = child->info().shortHelp,
                              .flags = flagsOf(*child),
                              .arguments = child->info().arguments});
    collectSpellings(model, model.commands.back().flags);
  }
  std::sort(model.commands.begin(), model.commands.end(),
            [](const CompletionCommand& a, const CompletionCommand& b) { return a.name < b.name; });
  for (auto* words :
       {&model.valueFlagWords, &model.fileFlagWords, &model.directoryFlagWords, &model.searchFlagWords})
    std::sort(words->begin(), words->end());
  std::sort(model.choiceFlagWords.begin(), model.choiceFlagWords.end());
  return model;
}

}  // namespace morvath::cmd
