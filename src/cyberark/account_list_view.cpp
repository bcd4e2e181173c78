#include "cyberark/account_list_view.hpp"

#include <algorithm>
#include <string>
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

// How many records each account number has. Open addressing: counting the
// groups of 100,000 accounts in a std::unordered_map spent more time
// allocating its nodes than counting.
class GroupSizes {
 public:
  // The size of the group of `number` after counting one more record of it.
  std::size_t add(std::string_view number) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = find(number);
    if (slot.count == 0) {
      slot.key = number;
      ++used_;
    }
    return ++slot.count;
  }
  void clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    std::string_view key;
    std::size_t count = 0;  // 0: free
  };

  Slot& find(std::string_view number) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(number)&mask;; at = (at + 1) & mask)
      if (slots_[at].count == 0 || slots_[at].key == number) return slots_[at];
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old)
      if (slot.count != 0) find(slot.key) = slot;
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;
};

}  // namespace

AccountListView::AccountListView(const cache::CacheSettings& settings) : reader_(settings, "accounts") {}

Result<void> AccountListView::open() {
  // Group sizes as groupByAccountNumber counts them; the views stay valid
  // for the whole first reading.
  GroupSizes groups;
  std::vector<std::string>& leftOut = leftOut_;
  std::size_t arrays = 0;
  return reader_.read([&](json::value& value) {
    return readList(
        value,
        [&] {
          listArray_ = ++arrays;
          groups.clear();
          leftOut.clear();
        },
        [&](const PasswordVaultAccountView& record) {
          if (groups.add(record.platformAccount.awsAccountId) <= kMaxGroupSize) return;
          leftOut.push_back(formatAccount(record));
        });
  });
}

Result<void> AccountListView::forEach(const std::function<void(const PasswordVaultAccountView&)>& each) {
  if (listArray_ == 0) return {};
  bool inList = false;
  std::size_t arrays = 0;
  return reader_.read([&](json::value& value) {
    return readList(
        value, [&] { inList = ++arrays == listArray_; },
        [&](const PasswordVaultAccountView& record) {
          if (inList) each(record);
        });
  });
}

}  // namespace morvath::cyberark
