#pragma once

#include <string>
#include <vector>

#include "cmd/cli/command.hpp"

// What the completion scripts of every shell need from the command tree, in
// one place so that the three generators agree on it.
namespace morvath::cmd {

// What may follow a flag that takes a value.
enum class ValueKind { Anything, Choices, File, Directory, Search };

struct CompletionFlag {
  std::string longName;  // without the dashes
  char shortName = 0;    // 0: none
  bool takesValue = false;
  ValueKind kind = ValueKind::Anything;
  std::vector<std::string> choices{};
  std::string help{};
};

struct CompletionCommand {
  std::string name{};
  std::string help{};
  std::vector<CompletionFlag> flags{};   // every flag it accepts, by name
  std::vector<std::string> arguments{};  // words of its positional argument
};

struct CompletionModel {
  std::string program{};                      // the root's name
  std::vector<CompletionFlag> rootFlags{};    // before any command word
  std::vector<CompletionCommand> commands{};  // by name, hidden ones left out
  // Every spelling ("--search", "-s") of a flag that takes a value on some
  // command: the word after it is that value, not a command word.
  std::vector<std::string> valueFlagWords{};
  // Spellings by what their value completes to, over all commands.
  std::vector<std::string> fileFlagWords{}, directoryFlagWords{}, searchFlagWords{};
  std::vector<std::pair<std::string, std::vector<std::string>>> choiceFlagWords{};
};

CompletionModel completionModel(const Command& root);

// The hidden command the scripts run for the values of --search: it reads the
// account cache and never contacts the vault.
inline constexpr const char* kSearchValuesCommand = "__complete-search";

std::string bashCompletionScript(const CompletionModel& model);
std::string zshCompletionScript(const CompletionModel& model);
std::string fishCompletionScript(const CompletionModel& model);

}  // namespace morvath::cmd
