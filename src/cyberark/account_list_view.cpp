#include "cyberark/account_list_view.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.hpp"
#include "core/strprintf.hpp"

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
  if (type != json_type::object) return "the cached value is not an account list";

  static constexpr auto keys = detail::memberKeys<PasswordVaultAccounts>();
  static_assert(keys[0] == "value", "the records come first in the list's table");
  PasswordVaultAccounts others;  // the list's other members, read only to check them
  std::string nested;
  bool listed = false;
  std::size_t count = 0;
  auto error = json::forEachMember(value, keys, [&](int index, json::value& field) {
    if (index != 0) return detail::readMemberAt(index, field, others, nested);
    nested = forEachElement(
        field,
        [&](std::size_t) {
          listed = true;
          count = 0;
          start();
        },
        [&](json::value& item) -> std::string {
          PasswordVaultAccountView record;
          if (auto failure = readRecord(item, record); !failure.empty()) return failure;
          ++count;
          // Every record is addressed by its id.
          if (record.id.empty()) return strprintf("cached record %zu has no id text", count);
          each(record);
          return {};
        },
        false);
    return nested.empty();
  });
  if (!nested.empty()) return nested;
  if (!error.empty()) return error;
  // Read leniently, such a file would be served as an empty vault.
  if (!listed) return "the cached account list has no value array";
  return {};
}

}  // namespace

AccountListView::AccountListView() : reader_("accounts") {
  // Group sizes as groupByAccountNumber counts them; the views stay valid
  // for the whole first reading.
  std::unordered_map<std::string_view, std::size_t> groups;
  std::vector<std::string> leftOut;
  const bool quiet = quietOutput();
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
