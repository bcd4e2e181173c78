#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/json_lenient.hpp"
#include "cyberark/cyberark.hpp"
#include "cyberark/json_write.hpp"

// The vault's account records, the account list and its grouping by AWS
// account number.
namespace morvath::cyberark {

inline constexpr std::string_view kPasswordPlatform = "Halvorn-AWSWebConsole";
inline constexpr std::string_view kMfaPlatform = "Halvorn-AWS-MFA";

struct PlatformAccountProperties {
  std::string AWSAccountId;  // AWSAccountId: the 12-digit AWS account number
  std::string Accountname;   // AccountName: the AWS account's friendly name
  bool operator==(const PlatformAccountProperties&) const = default;
};

struct SecretManagement {
  bool AutomaticManagement = false;   // automaticManagementEnabled
  std::int32_t LastModifiedTime = 0;  // lastModifiedTime
  bool operator==(const SecretManagement&) const = default;
};

struct PasswordVaultAccount {
  std::string ID;                             // id, digits_digits
  std::string Name;                           // name
  std::string Address;                        // address
  std::string Username;                       // userName
  std::string Platformid;                     // platformId
  std::string Safename;                       // safeName
  std::string Secrettype;                     // secretType
  PlatformAccountProperties Platformaccount;  // platformAccountProperties
  SecretManagement Secretmanagement;          // secretManagement
  std::int32_t Createdtime = 0;               // createdTime
  std::string Errorcode;                      // ErrorCode
  std::string Errormessage;                   // ErrorMessage
  bool operator==(const PasswordVaultAccount&) const = default;
};

// One page of the vault's listing, and the whole list as it is kept.
struct PasswordVaultAccounts {
  std::vector<PasswordVaultAccount> PV;  // value
  std::int64_t Count = 0;                // count
  std::string Nextlink;                  // nextLink
  std::string Errorcode;                 // ErrorCode
  std::string Errormessage;              // ErrorMessage
  bool operator==(const PasswordVaultAccounts&) const = default;
};

// The records of one AWS account number, in list order. The records belong to
// the list the map was built from, which must outlive the map unchanged.
using AccountGroup = std::vector<const PasswordVaultAccount*>;
// AWS account number -> its group; the empty number gathers the records
// without one. Kept in ascending order of the numbers.
using AccountMap = std::map<std::string, AccountGroup>;

inline constexpr std::size_t kMaxGroupSize = 210;

// Groups the records by AWS account number, at most kMaxGroupSize per group.
// Extra records stay in the list but not in the map; unless `quiet` is set,
// each is logged and their number is printed at the end.
AccountMap mapAccounts(const PasswordVaultAccounts& accounts);

// The record's field values in order, separated by blanks, each record in braces.
std::string formatAccount(const PasswordVaultAccount& account);

// Compact JSON with every member in order, empty ones included.
void appendJson(std::string& out, const PlatformAccountProperties& properties);
void appendJson(std::string& out, const SecretManagement& management);
void appendJson(std::string& out, const PasswordVaultAccount& account);
void appendJson(std::string& out, const PasswordVaultAccounts& accounts);
// The members from "name" to "secretManagement" that a vault record shares
// with the body that creates one, in the vault's order; the first one with a
// leading comma unless `first`.
template <class Account>
void appendAccountMembers(std::string& out, const Account& a, bool first) {
  using namespace jsonw;
  appendKey(out, "name", first);
  appendString(out, a.Name);
  appendKey(out, "address");
  appendString(out, a.Address);
  appendKey(out, "userName");
  appendString(out, a.Username);
  appendKey(out, "platformId");
  appendString(out, a.Platformid);
  appendKey(out, "safeName");
  appendString(out, a.Safename);
  appendKey(out, "secretType");
  appendString(out, a.Secrettype);
  appendKey(out, "platformAccountProperties");
  appendJson(out, a.Platformaccount);
  appendKey(out, "secretManagement");
  appendJson(out, a.Secretmanagement);
}
void appendJson(std::string& out, const AccountMap& map);
std::string toJson(const PasswordVaultAccount& account);
std::string toJson(const PasswordVaultAccounts& accounts);

// Lenient decoding of a JSON value into a record; returns an error text for
// malformed JSON, empty otherwise. A value of the wrong JSON type leaves the
// record as it was.
std::string decodeJson(json::value& value, PasswordVaultAccount& account);
std::string decodeJson(json::value& value, PasswordVaultAccounts& accounts);

// Decodes a whole response body into `accounts`. A body that is not JSON
// leaves an empty record and returns false.
bool decodeBody(std::string_view body, PasswordVaultAccounts& accounts);

}  // namespace morvath::cyberark

namespace morvath::cyberark {

// The account list and, for a whole listing, its map. The map points into the
// list, so the two travel together and are never copied.
struct AccountListing {
  PasswordVaultAccounts accounts;
  std::optional<AccountMap> map;  // absent for a page call

  AccountListing() = default;
  AccountListing(AccountListing&&) = default;
  AccountListing& operator=(AccountListing&&) = default;
  AccountListing(const AccountListing&) = delete;
  AccountListing& operator=(const AccountListing&) = delete;
};

// Every account visible to the token's user: from the `accounts` cache unless
// `nocache` is set or there is none; otherwise every page of the vault's
// listing in order, after which both cache files are rewritten. With `offset`
// (the paging text of a later page) the listing starts there and nothing is
// cached. Every failure ends the process.
AccountListing GetAccounts(const AuthToken& token, std::optional<std::string_view> offset = std::nullopt);

// The paging text of a nextLink: from its last "offset" to its end; nullopt
// when it holds no "offset".
std::optional<std::string_view> pagingText(std::string_view nextLink);

// The `accounts` cache entry. Reading requires the cached value to be an
// object; failures end the process with status 2 (see cache/cache.hpp).
void ReadAccountsCache(PasswordVaultAccounts& accounts);
void WriteAccountsCache(const PasswordVaultAccounts& accounts);
// The `acctmap` cache entry, written after every full fetch and never read.
void WriteAccountMapCache(const AccountMap& map);

}  // namespace morvath::cyberark
