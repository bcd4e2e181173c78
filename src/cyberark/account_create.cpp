#include "cyberark/account_create.hpp"

#include <simdjson.h>

#include <algorithm>

#include "core/console.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/strprintf.hpp"
#include "core/utf8.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/json_write.hpp"
#include "cyberark/unicode_letters.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kMfaSafeSuffix = "-S";
constexpr std::string_view kDuplicateButCreated = "PASWS027E";

// Lenient: members missing from the answer, or an answer that is not a JSON
// object, leave the record's members empty.
void decodeAnswer(std::string_view body, PasswordVaultAccount& account) {
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_value().get(value) != simdjson::SUCCESS || !readRecord(value, account).empty()) {
    account = {};
  }
}

}  // namespace

bool isAwsAccountName(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = utf8SequenceLength(text, pos);
    if (length == 0) return false;
    const char32_t c = utf8CodePoint(text, pos, length);
    if (c != U'-' && c != U'_' && !isUnicodeLetterOrDigit(c)) return false;
    pos += length;
  }
  return true;
}

CreatedAccounts createAccountPair(const AuthToken& token, std::string_view userName,
                                  std::string_view accountNumber, std::string_view accountName) {
  const std::string safe = settings::getString("safe");
  if (safe.size() >= 2 && safe.ends_with(kMfaSafeSuffix)) {
    outf("Safe prefix %s has the '-S' suffix", safe.c_str());
    out("Safe prefix should be the MFA/root not the password safe. Please select a different safe.\n");
    logFatal("Quitting.");
  }
  if (!isAccountNumber(accountNumber)) {
    logFatal(
        strprintf("AWS Account ID must be a 12 digit number - found %s", std::string(accountNumber).c_str()));
  }
  if (!isAwsAccountName(accountName)) {
    logFatal("AWS Account Name must only contain Letters/Numbers and '_' or '-' ");
  }
  return createAccounts(token, userName, safe, accountNumber, accountName,
                        settings::getString("consoleaddress"));
}

CreatedAccounts createAccounts(const AuthToken& token, std::string_view userName, std::string_view safe,
                               std::string_view accountNumber, std::string_view accountName,
                               std::string_view address) {
  CreatedAccount password =
      createAccount(token, userName, safe, accountNumber, accountName, kPasswordPlatform, address);
  if (!password.error.empty()) {
    logDebug("Error on Password Account creation.");
    logDebug(password.error);
    return {{}, password.error};
  }
  const std::string mfaSafe = std::string(safe) + std::string(kMfaSafeSuffix);
  CreatedAccount mfa =
      createAccount(token, userName, mfaSafe, accountNumber, accountName, kMfaPlatform, address);
  if (!mfa.error.empty()) {
    // The password record stays: nothing is rolled back.
    logLine("Error on MFA Account creation.");
    logLine(mfa.error);
    return {{}, mfa.error};
  }
  CreatedAccounts pair;
  pair.accounts.records.push_back(std::move(password.account));
  pair.accounts.records.push_back(std::move(mfa.account));
  return pair;
}

CreatedAccount createAccount(const AuthToken& token, std::string_view userName, std::string_view safeName,
                             std::string_view accountNumber, std::string_view accountName,
                             std::string_view platformId, std::string_view address) {
  const std::string url = token.server + "/PasswordVault/api/Accounts?";
  VaultAccount request;
  request.name = accountName;
  request.address = address;
  request.userName = userName;
  request.platformId = platformId;
  request.safeName = safeName;
  request.secretType = "password";
  request.platformAccount = {std::string(accountNumber), std::string(accountName)};
  request.secretManagement = {true, 0};

  logDebug("Calling Authenticated Post from CreateAccount");
  const Response response = authenticatedPost(token, url, toJson(request));
  if (!response.error.empty()) logFatal(response.error);

  CreatedAccount created;
  PasswordVaultAccount& account = created.account;
  decodeAnswer(response.body, account);

  // Created only when the vault says so with a success status.
  if (!isSuccess(response.status)) {
    created.error = url + "\n" +
                    (account.errorCode.empty() ? strprintf("HTTP %ld", response.status)
                                               : account.errorCode + "\n" + account.errorMessage);
    created.account = {};
    return created;
  }
  if (account.errorCode.empty()) {
    // An answer without an id (an empty body, an error page) created nothing
    // we could use: report it rather than cache an empty record.
    if (account.id.empty()) {
      created.error =
          url + "\n" + strprintf("HTTP %ld, the vault's answer holds no account id", response.status);
      return created;
    }
    AccountListing listing = getAccounts(token);
    auto& records = listing.accounts.records;
    // A list fetched from the vault may already hold the new record.
    const bool present = std::any_of(records.begin(), records.end(),
                                     [&](const PasswordVaultAccount& r) { return r.id == account.id; });
    if (!present) {
      listing.map.reset();  // it points into the list we are about to grow
      records.push_back(account);
      writeAccountsCache(listing.accounts);
    }
    return created;
  }
  if (account.errorCode == kDuplicateButCreated && !account.id.empty()) {
    logDebug(formatAccount(account));
    return created;
  }
  created.error = url + "\n" + account.errorCode + "\n" + account.errorMessage;
  return created;
}

}  // namespace morvath::cyberark
