#include "cache/cache.hpp"
#include "cmd/cli/completion_model.hpp"
#include "cmd/commands/commands.hpp"
#include "cmd/end_run.hpp"
#include "cmd/init_config.hpp"
#include "cmd/search_values.hpp"
#include "cmd/settings_values.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "cyberark/accounts.hpp"

namespace morvath::cmd {

void registerCompletion(Command& root) {
  root.addCommand({.name = "completion",
                   .shortHelp = "Print a shell completion script for bash, zsh or fish",
                   .longHelp =
                       "Prints the completion script of the named shell (bash, zsh or fish) on standard\n"
                       "output. The script completes the commands, their flags and the fixed values\n"
                       "of flags; values of --search come from the account cache, so completing never\n"
                       "contacts the vault.\n\n"
                       "  bash: source <(morvath completion bash)\n"
                       "  zsh:  morvath completion zsh > \"${fpath[1]}/_morvath\"\n"
                       "  fish: morvath completion fish > ~/.config/fish/completions/morvath.fish",
                   .action = runCompletion,
                   .needsConfig = false,
                   .arguments = {"bash", "fish", "zsh"}});
  // The scripts call this for the values of --search, with the words of the
  // line being completed after "--".
  root.addCommand({.name = kSearchValuesCommand,
                   .shortHelp = "Print the search values of the account cache",
                   .action = runCompleteSearch,
                   .needsConfig = false,
                   .hidden = true});
}

void runCompletion(const Invocation& inv) {
  const std::string shell = inv.args().empty() ? "" : inv.args().front();
  // The tree of this run is the one the parser used: the scripts match it.
  const Command* root = &inv.command();
  while (root->parent() != nullptr) root = root->parent();
  const CompletionModel model = completionModel(*root);
  if (shell == "bash") return out(bashCompletionScript(model));
  if (shell == "zsh") return out(zshCompletionScript(model));
  if (shell == "fish") return out(fishCompletionScript(model));
  logFatal("completion needs the name of a shell: bash, zsh or fish");
}

void runCompleteSearch(const Invocation& inv) {
  // Only the values reach standard output; a missing configuration or cache
  // leaves it empty.
  divertOutputToStderr(true);
  const CompletionLineFlags line = completionLineFlags(inv.args());
  if (!line.cacheDir.empty()) settings::setFlagValue("cache-dir", line.cacheDir);
  initConfigOrEnd(line.config.empty() ? inv.text("config") : line.config);
  const cache::CacheSettings cache = cacheSettings();
  if (!cache::cacheIsFresh(cache, "accounts")) return;
  cyberark::PasswordVaultAccounts accounts;
  valueOrEnd(cyberark::readAccountsCache(cache, accounts));
  // NUL ends each value: a name may hold any other character, and the
  // scripts offer it as it is, never split at blanks or line breaks.
  std::string values;
  for (const auto& v : searchValues(accounts)) {
    if (v.find('\0') != std::string::npos) continue;  // cannot be typed, nor passed on
    values += v;
    values.push_back('\0');
  }
  outDocument(values);
}

}  // namespace morvath::cmd
