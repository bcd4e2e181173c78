#include "cmd/cmdutility.hpp"

#include <algorithm>
#include <cctype>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "cyberark/passwords.hpp"

namespace morvath::cmd {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace

bool accountNum(std::string_view text) {
  return text.size() == 12 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void pauseUntilEnter(std::string_view prompt) {
  out(prompt);
  readLine();
}

bool confirmAction(std::string_view prompt, std::string_view expected) {
  outf("%.*s -> ", static_cast<int>(prompt.size()), prompt.data());
  const std::string answer = std::string(trimmed(lower(readLine().value_or(""))));
  if (settings::getBool("debug"))
    outf("<%s> <%.*s>\n", answer.c_str(), static_cast<int>(expected.size()), expected.data());
  return answer != lower(expected);
}

void displayAccts(const cyberark::PasswordVaultAccounts& accounts) {
  for (const auto& a : accounts.PV) {
    outf("Vault ID : %s\n", a.ID.c_str());
    outf("Safe : %s\n", a.Safename.c_str());
    outf("AWS Account Name : %s\n", a.Platformaccount.Accountname.c_str());
    outf("AWS Account : %s\n\n", a.Platformaccount.AWSAccountId.c_str());
  }
}

void logRecordLines(const cyberark::PasswordVaultAccounts& accounts) {
  for (const auto& a : accounts.PV) {
    logLine(a.Name);
    logLine(a.ID);
    logLine(a.Safename);
    logLine(a.Platformaccount.Accountname);
    logLine(a.Platformaccount.AWSAccountId);
    logLine("---");
  }
}

std::string setAcctPairPassword(const cyberark::AuthToken& token,
                                const cyberark::PasswordVaultAccounts& accounts, std::string_view password) {
  for (const auto& a : accounts.PV) {
    if (a.Platformid != cyberark::kPasswordPlatform) continue;
    if (auto error = cyberark::PutPassword(token, a.ID, password); !error.empty()) {
      out("**Password not stored for account\n");
      out("**Please use morvath putpassword to set a password\n");
      return error;
    }
  }
  return {};
}

}  // namespace morvath::cmd
