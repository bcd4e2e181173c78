#include "cyberark/record_table.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "cyberark/account_create.hpp"
#include "cyberark/account_update.hpp"
#include "cyberark/accounts.hpp"
#include "cyberark/passwords.hpp"
#include "cyberark/safes.hpp"

namespace morvath::cyberark {
namespace {

// A distinct non-default value for every member, so that a member the table
// forgets, or reads into the wrong place, shows as a difference.
template <class T>
void fillDistinct(T& value, int& seed);

template <TabledRecord Record>
void fillRecord(Record& record, int& seed) {
  std::apply([&](const auto&... rows) { (fillDistinct(record.*rows.pointer, seed), ...); },
             RecordTable<Record>::members);
}

template <class T>
void fillDistinct(T& value, int& seed) {
  ++seed;
  if constexpr (std::same_as<T, std::string>) {
    value = "v" + std::to_string(seed) + " \"<&>\"";
  } else if constexpr (std::same_as<T, bool>) {
    value = !value;
  } else if constexpr (std::integral<T>) {
    value = static_cast<T>(seed * 1000 + 7);
  } else if constexpr (detail::IsVector<T>::value) {
    value.resize(2);
    for (auto& element : value) fillRecord(element, seed);
  } else {
    fillRecord(value, seed);
  }
}

template <TabledRecord Record>
Record readBack(const std::string& text) {
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::ondemand::document document;
  json::value value;
  Record record{};
  EXPECT_EQ(parser.iterate(padded).get(document), simdjson::SUCCESS);
  EXPECT_EQ(document.get_value().get(value), simdjson::SUCCESS);
  EXPECT_EQ(readRecord(value, record), "");
  return record;
}

template <TabledRecord Record>
void roundTrips(const char* kind) {
  Record filled{};
  int seed = 0;
  fillRecord(filled, seed);
  EXPECT_FALSE(filled == Record{}) << kind;
  const std::string text = toJson(filled);
  EXPECT_TRUE(readBack<Record>(text) == filled) << kind << ": " << text;
  EXPECT_EQ(toJson(readBack<Record>(text)), text) << kind;
}

TEST(RecordTable, EveryMemberOfEveryRecordKindRoundTrips) {
  roundTrips<PlatformAccountProperties>("platform properties");
  roundTrips<SecretManagement>("secret management");
  roundTrips<PasswordVaultAccount>("account");
  roundTrips<PasswordVaultAccounts>("account list");
  roundTrips<VaultAccount>("account creation body");
  roundTrips<PasswordSafe>("safe");
  roundTrips<PasswordSafes>("safes");
  roundTrips<PasswordRetrievePost>("retrieval body");
  roundTrips<PasswordPutPost>("password body");
  roundTrips<PasswordSafeOperation>("update operation");
}

TEST(RecordTable, TheSafesAnswerReadsInBothShapes) {
  const auto legacy =
      readBack<PasswordSafes>(R"({"Safes":[{"SafeUrlId":"a","SafeName":"A"}],"ErrorCode":""})");
  const auto paged =
      readBack<PasswordSafes>(R"({"value":[{"safeUrlId":"a","safeName":"A"}],"count":1,"nextLink":"n"})");
  ASSERT_EQ(legacy.safes.size(), 1u);
  EXPECT_EQ(paged.safes, legacy.safes);
  EXPECT_EQ(paged.count, 1);
  EXPECT_EQ(paged.nextLink, "n");
  // The alias is read only: the writer keeps the one legacy name.
  EXPECT_EQ(toJson(paged).find("\"value\""), std::string::npos);
}

}  // namespace
}  // namespace morvath::cyberark
