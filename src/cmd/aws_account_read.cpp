#include "cmd/aws_account_read.hpp"

#include <unistd.h>

#include <string>

#include "core/strprintf.hpp"

namespace morvath::cmd {

bool awsAccountMatches(const aws::OrganizationAccount& account, std::string_view search) {
  return search.empty() || account.id.find(search) != std::string::npos ||
         account.name.find(search) != std::string::npos;
}

std::function<void(std::size_t done, std::size_t total)> accountReadProgress(std::string_view doing) {
  return [doing = std::string(doing), terminal = ::isatty(STDERR_FILENO) == 1](std::size_t done,
                                                                               std::size_t total) {
    if (!terminal || total == 0) return;
    std::string line = strprintf("\r%s: %zu of %zu accounts", doing.c_str(), done, total);
    if (done == total) line = "\r" + std::string(line.size() - 1, ' ') + "\r";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  };
}

}  // namespace morvath::cmd
