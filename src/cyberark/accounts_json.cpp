#include <simdjson.h>

#include "cyberark/accounts.hpp"
#include "cyberark/json_write.hpp"

namespace morvath::cyberark {
namespace {

using simdjson::ondemand::json_type;

std::string errorText(simdjson::error_code error) { return simdjson::error_message(error); }

using json::forEachMember;

bool decodeInto(json::value& value, PlatformAccountProperties& properties) {
  return forEachMember(value, {"AWSAccountId", "AccountName"},
                       [&](int index, json::value& field) {
                         return json::readString(
                             field, index == 0 ? properties.AWSAccountId : properties.Accountname);
                       })
      .empty();
}

bool decodeInto(json::value& value, SecretManagement& management) {
  return forEachMember(value, {"automaticManagementEnabled", "lastModifiedTime"},
                       [&](int index, json::value& field) {
                         return index == 0 ? json::readBool(field, management.AutomaticManagement)
                                           : json::readInt32(field, management.LastModifiedTime);
                       })
      .empty();
}

}  // namespace

std::string decodeJson(json::value& value, PasswordVaultAccount& account) {
  return forEachMember(
      value,
      {"id", "name", "address", "userName", "platformId", "safeName", "secretType",
       "platformAccountProperties", "secretManagement", "createdTime", "ErrorCode", "ErrorMessage"},
      [&](int index, json::value& field) {
        switch (index) {
          case 0:
            return json::readString(field, account.ID);
          case 1:
            return json::readString(field, account.Name);
          case 2:
            return json::readString(field, account.Address);
          case 3:
            return json::readString(field, account.Username);
          case 4:
            return json::readString(field, account.Platformid);
          case 5:
            return json::readString(field, account.Safename);
          case 6:
            return json::readString(field, account.Secrettype);
          case 7:
            return decodeInto(field, account.Platformaccount);
          case 8:
            return decodeInto(field, account.Secretmanagement);
          case 9:
            return json::readInt32(field, account.Createdtime);
          case 10:
            return json::readString(field, account.Errorcode);
          default:
            return json::readString(field, account.Errormessage);
        }
      });
}

namespace {

// Decodes a JSON array of records, sized once up front so that a listing of
// many thousand records does not move them while growing.
std::string decodeAccountArray(json::value& value, std::vector<PasswordVaultAccount>& target) {
  json_type type;
  if (auto error = value.type().get(type)) return errorText(error);
  if (type != json_type::array) return {};
  simdjson::ondemand::array elements;
  if (auto error = value.get_array().get(elements)) return errorText(error);
  std::size_t count = 0;
  if (auto error = elements.count_elements().get(count)) return errorText(error);
  target.clear();
  target.reserve(count);
  for (auto element : elements) {
    json::value item;
    if (auto error = element.get(item)) return errorText(error);
    if (auto error = decodeJson(item, target.emplace_back()); !error.empty()) return error;
  }
  return {};
}

}  // namespace

std::string decodeJson(json::value& value, PasswordVaultAccounts& accounts) {
  std::string nested;
  auto error = forEachMember(value, {"value", "count", "nextLink", "ErrorCode", "ErrorMessage"},
                             [&](int index, json::value& field) {
                               switch (index) {
                                 case 0:
                                   nested = decodeAccountArray(field, accounts.PV);
                                   return nested.empty();
                                 case 1:
                                   return json::readInt64(field, accounts.Count);
                                 case 2:
                                   return json::readString(field, accounts.Nextlink);
                                 case 3:
                                   return json::readString(field, accounts.Errorcode);
                                 default:
                                   return json::readString(field, accounts.Errormessage);
                               }
                             });
  return nested.empty() ? error : nested;
}

bool decodeBody(std::string_view body, PasswordVaultAccounts& accounts) {
  accounts = {};
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(body);
  simdjson::ondemand::document document;
  json::value value;
  bool good = parser.iterate(padded).get(document) == simdjson::SUCCESS &&
              document.get_value().get(value) == simdjson::SUCCESS && decodeJson(value, accounts).empty() &&
              document.current_location().error() != simdjson::SUCCESS;
  if (!good) accounts = {};
  return good;
}

void appendJson(std::string& out, const PlatformAccountProperties& p) {
  using namespace jsonw;
  appendKey(out.append("{"), "AWSAccountId", true);
  appendString(out, p.AWSAccountId);
  appendKey(out, "AccountName");
  appendString(out, p.Accountname);
  out += '}';
}

void appendJson(std::string& out, const SecretManagement& m) {
  using namespace jsonw;
  appendKey(out.append("{"), "automaticManagementEnabled", true);
  appendBool(out, m.AutomaticManagement);
  appendKey(out, "lastModifiedTime");
  appendInt(out, m.LastModifiedTime);
  out += '}';
}

void appendJson(std::string& out, const PasswordVaultAccount& a) {
  using namespace jsonw;
  appendKey(out.append("{"), "id", true);
  appendString(out, a.ID);
  appendAccountMembers(out, a, false);
  appendKey(out, "createdTime");
  appendInt(out, a.Createdtime);
  appendKey(out, "ErrorCode");
  appendString(out, a.Errorcode);
  appendKey(out, "ErrorMessage");
  appendString(out, a.Errormessage);
  out += '}';
}

namespace {

template <typename Records, typename Deref>
void appendArray(std::string& out, const Records& records, Deref deref) {
  out += '[';
  bool first = true;
  for (const auto& record : records) {
    if (!first) out += ',';
    first = false;
    appendJson(out, deref(record));
  }
  out += ']';
}

}  // namespace

void appendJson(std::string& out, const PasswordVaultAccounts& accounts) {
  using namespace jsonw;
  // About the size of a typical record, to grow the buffer only a few times.
  out.reserve(out.size() + 512 * accounts.PV.size() + 128);
  appendKey(out.append("{"), "value", true);
  appendArray(
      out, accounts.PV, [](const PasswordVaultAccount& a) -> const auto& { return a; });
  appendKey(out, "count");
  appendInt(out, accounts.Count);
  appendKey(out, "nextLink");
  appendString(out, accounts.Nextlink);
  appendKey(out, "ErrorCode");
  appendString(out, accounts.Errorcode);
  appendKey(out, "ErrorMessage");
  appendString(out, accounts.Errormessage);
  out += '}';
}

void appendJson(std::string& out, const AccountMap& map) {
  out += '{';
  bool first = true;
  for (const auto& [number, group] : map) {
    if (!first) out += ',';
    first = false;
    jsonw::appendString(out, number);
    out += ':';
    appendArray(
        out, group, [](const PasswordVaultAccount* a) -> const auto& { return *a; });
  }
  out += '}';
}

std::string toJson(const PasswordVaultAccount& account) {
  std::string out;
  appendJson(out, account);
  return out;
}

std::string toJson(const PasswordVaultAccounts& accounts) {
  std::string out;
  appendJson(out, accounts);
  return out;
}

}  // namespace morvath::cyberark
