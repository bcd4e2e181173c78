#include "cmd/search_values.hpp"

#include <algorithm>

namespace morvath::cmd {

std::vector<std::string> searchValues(const cyberark::PasswordVaultAccounts& accounts) {
  std::vector<std::string> values;
  for (const auto& a : accounts.records) {
    for (const std::string* v : {&a.platformAccount.awsAccountId, &a.platformAccount.accountName})
      if (!v->empty()) values.push_back(*v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

CompletionLineFlags completionLineFlags(const std::vector<std::string>& words) {
  CompletionLineFlags found;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string* into = nullptr;
    std::string_view word = words[i];
    if (word.starts_with("--config")) {
      into = &found.config;
      word.remove_prefix(8);
    } else if (word.starts_with("--cache-dir")) {
      into = &found.cacheDir;
      word.remove_prefix(11);
    }
    if (into == nullptr) continue;
    if (word.starts_with("=")) {
      *into = word.substr(1);
    } else if (word.empty() && i + 1 < words.size()) {
      if (words[i + 1] == "=" && i + 2 < words.size()) ++i;
      *into = words[++i];
    }
  }
  return found;
}

}  // namespace morvath::cmd
