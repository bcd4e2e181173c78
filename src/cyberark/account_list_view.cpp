#include "cyberark/account_list_view.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/settings.hpp"

namespace morvath::cyberark {
namespace {

// Reads a cached account list as readAccountsCache does, but hands the
// records to `each` one at a time instead of keeping them; `start` is called
// whenever a record array begins.
template <class Start, class Each>
std::string readList(json::value& value, Start&& start, Each&& each) {
  using simdjson::ondemand::json_type;
  json_type type;
  if (auto error = value.type().get(type)) return simdjson::error_message(error);
  if (type == json_type::null) return {};
  if (type != json_type::object) return "the cached value is not an account list";

  static constexpr auto keys = detail::memberKeys<PasswordVaultAccounts>();
  static_assert(keys[0] == "value", "the records come first in the list's table");
  PasswordVaultAccounts others;  // the list's other members, read only to check them
  std::string nested;
  auto error = json::forEachMember(value, keys, [&](int index, json::value& field) {
    if (index != 0) return detail::readMemberAt(index, field, others, nested);
    nested = forEachElement(
        field, [&](std::size_t) { start(); },
        [&](json::value& item) {
          PasswordVaultAccountView record;
          auto failure = readRecord(item, record);
          if (failure.empty()) each(record);
          return failure;
        });
    return nested.empty();
  });
  return nested.empty() ? error : nested;
}

}  // namespace

AccountListView::AccountListView() : reader_("accounts") {
  // Group sizes as groupByAccountNumber counts them; the views stay valid
  // for the whole first reading.
  std::unordered_map<std::string_view, std::size_t> groups;
  std::vector<std::string> leftOut;
  const bool quiet = settings::getBool("quiet");
  std::size_t arrays = 0;
  reader_.read([&](json::value& value) {
    return readList(
        value,
        [&] {
          listArray_ = ++arrays;
          groups.clear();
          leftOut.clear();
        },
        [&](const PasswordVaultAccountView& record) {
          if (++groups[record.platformAccount.awsAccountId] <= kMaxGroupSize) return;
          leftOut.push_back(quiet ? std::string() : formatAccount(record));
        });
  });
  reportLeftOut(leftOut);
}

void AccountListView::forEach(const std::function<void(const PasswordVaultAccountView&)>& each) {
  if (listArray_ == 0) return;
  bool inList = false;
  std::size_t arrays = 0;
  reader_.read([&](json::value& value) {
    return readList(
        value, [&] { inList = ++arrays == listArray_; },
        [&](const PasswordVaultAccountView& record) {
          if (inList) each(record);
        });
  });
}

}  // namespace morvath::cyberark
