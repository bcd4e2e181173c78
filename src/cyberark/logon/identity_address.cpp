#include "cyberark/logon/identity_address.hpp"

#include <simdjson.h>

#include <algorithm>

#include "core/ascii.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/answer.hpp"
#include "cyberark/logon/identity_answer.hpp"
#include "cyberark/logon/identity_flow.hpp"
#include "cyberark/url.hpp"

namespace morvath::cyberark {
namespace {

constexpr std::string_view kPrivilegeCloudSuffix = ".privilegecloud.cyberark.cloud";

// The Privilege Cloud tenant of an address such as https://acme.privilegecloud.cyberark.cloud;
// empty for any other address.
std::string privilegeCloudTenant(std::string_view base) {
  std::string_view host = base.substr(std::string_view("https://").size());
  host = host.substr(0, host.find_first_of("/:"));
  if (host.size() <= kPrivilegeCloudSuffix.size() ||
      !equalIgnoringAsciiCase(host.substr(host.size() - kPrivilegeCloudSuffix.size()), kPrivilegeCloudSuffix))
    return {};
  const std::string_view rest = host.substr(0, host.size() - kPrivilegeCloudSuffix.size());
  // acme.privilegecloud... and acme-x.privilegecloud... alike name the tenant first.
  return asciiLower(rest.substr(0, rest.find('.')));
}

}  // namespace

std::optional<std::string> httpsAddress(std::string_view address) {
  while (!address.empty() && (address.back() == '/' || address.back() == ' ')) address.remove_suffix(1);
  while (!address.empty() && address.front() == ' ') address.remove_prefix(1);
  constexpr std::string_view scheme = "https://";
  if (address.size() <= scheme.size() || !equalIgnoringAsciiCase(address.substr(0, scheme.size()), scheme))
    return std::nullopt;
  const std::string_view rest = address.substr(scheme.size());
  if (rest.front() == '/' || rest.find_first_of("?# \\") != std::string_view::npos ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
    return std::nullopt;
  return std::string(scheme) + std::string(rest);
}

Result<std::string> identityAddress(const LogonLink& link, const VaultSettings& settings) {
  if (!settings.identityUrl.empty()) {
    if (auto address = httpsAddress(settings.identityUrl)) return *address;
    return Error{.kind = Error::Kind::Setting,
                 .message = strprintf("the identityurl setting must be an https:// address such as "
                                      "https://<tenant>.id.cyberark.cloud: \"%s\"",
                                      terminalSafe(settings.identityUrl).c_str())};
  }
  const std::string tenant = privilegeCloudTenant(link.vaultUrl(""));
  if (tenant.empty()) {
    return Error{.kind = Error::Kind::Setting,
                 .message =
                     "the identityurl setting is not set: give your CyberArk Identity address "
                     "(https://<tenant>.id.cyberark.cloud); it is found without it only for a "
                     "cyberarkurl under privilegecloud.cyberark.cloud"};
  }
  const auto discovery = httpsAddress(settings.discoveryUrl);
  if (!discovery) {
    return Error{.kind = Error::Kind::Setting,
                 .message = strprintf("the discoveryurl setting must be an https:// address: \"%s\"",
                                      terminalSafe(settings.discoveryUrl).c_str())};
  }
  const std::string target = *discovery + "/api/v2/services/subdomain/" + escapePathSegment(tenant);
  Result<Answer> reply =
      link.send(LogonRequest{.method = HttpMethod::Get, .url = target, .delivery = Delivery::Repeatable});
  if (!reply) return reply.error();
  const Answer& got = reply.value();
  if (got.status == 404) {
    Error error = logonError(
        strprintf("Privilege Cloud knows no tenant \"%s\" (from the cyberarkurl setting)", tenant.c_str()),
        "check the cyberarkurl setting, or give your Identity address in the identityurl setting");
    error.method = "Get";
    error.url = target;
    error.status = got.status;
    return error;
  }
  if (!isSuccess(got.status)) {
    Error error = answerError(HttpMethod::Get, target, got, "");
    addHint(error, "give your Identity address in the identityurl setting to log on without discovery");
    return error;
  }
  simdjson::dom::parser parser;
  simdjson::dom::object root, portal;
  std::optional<std::string> address;
  if (parser.parse(got.body.data(), got.body.size(), true).get_object().get(root) == simdjson::SUCCESS &&
      member(root, "identity_user_portal").get_object().get(portal) == simdjson::SUCCESS)
    address = httpsAddress(text(portal, "api"));
  if (!address) {
    Error error = answerError(HttpMethod::Get, target, got, "the tenant's Identity address");
    if (error.message.empty()) error.message = "an answer without the tenant's Identity address";
    addHint(error, "give your Identity address in the identityurl setting");
    return error;
  }
  return *address;
}

}  // namespace morvath::cyberark
