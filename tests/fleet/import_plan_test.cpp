// The plan of an import: every row checked against its own fields, the rest
// of the file and the vault's records, before anything is written.
#include "fleet/import_plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "accounts/platforms.hpp"
#include "support/same_secret.hpp"

namespace morvath::fleet {
namespace {

using testing::HasSubstr;

constexpr const char* kSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";

// Named after its account number unless told otherwise, as the vault's
// records below are: record names are unique within a safe.
FleetRow row(std::size_t number, std::string accountNumber, std::optional<std::string> name = std::nullopt,
             std::string email = "root@example.com") {
  FleetRow r;
  r.number = number;
  r.accountName = name.value_or("Acct" + accountNumber);
  r.accountNumber = std::move(accountNumber);
  r.rootEmail = std::move(email);
  return r;
}

FleetRow withSecrets(FleetRow r, std::string_view password, std::string_view secret) {
  r.password = Secret(password);
  r.mfaSecret = Secret(secret);
  return r;
}

cyberark::PasswordVaultAccount record(std::string id, std::string_view platform, std::string number,
                                      std::string safe = "AWS-Root") {
  const std::string name = "Acct" + number;
  cyberark::PasswordVaultAccount r;
  r.id = std::move(id);
  r.platformId = platform;
  r.platformAccount.awsAccountId = std::move(number);
  r.platformAccount.accountName = name;
  r.name = name;
  r.userName = "root@example.com";
  r.safeName = platform == accounts::kMfaPlatform ? safe + "-S" : safe;
  return r;
}

// The vault of the tests: 333333333333 has a pair named Acct333333333333 (each record is named Acct and its
// number), 444444444444 three records, 555555555555 a password record alone.
struct Vault {
  cyberark::PasswordVaultAccounts list;
  cyberark::AccountMap map;
  Vault() {
    for (auto r : {record("20_3", accounts::kPasswordPlatform, "333333333333"),
                   record("21_3", accounts::kMfaPlatform, "333333333333"),
                   record("20_4", accounts::kPasswordPlatform, "444444444444"),
                   record("21_4", accounts::kMfaPlatform, "444444444444"),
                   record("22_4", accounts::kMfaPlatform, "444444444444"),
                   record("20_5", accounts::kPasswordPlatform, "555555555555")})
      list.records.push_back(std::move(r));
    std::vector<std::string> leftOut;
    map = cyberark::groupByAccountNumber(list, leftOut);
  }
};

std::vector<PlannedRow> plan(std::vector<FleetRow> rows, PlanSettings settings = {}) {
  static const Vault vault;
  if (settings.safe.empty()) settings.safe = "AWS-Root";
  return planImport(std::move(rows), vault.map, settings);
}

TEST(ImportPlan, EachFieldProblemIsNamedAndStopsTheRow) {
  struct Case {
    FleetRow row;
    std::string reason;
  };
  std::vector<Case> cases;
  cases.push_back({row(1, "12345"), "accountnum is not a 12-digit AWS account number"});
  cases.push_back({row(1, ""), "accountnum is missing"});
  cases.push_back({row(1, "111111111111", ""), "accountname is missing"});
  cases.push_back({row(1, "111111111111", "my acct"), "has characters other than letters"});
  cases.push_back({row(1, "111111111111", "A", ""), "rootacct is missing"});
  cases.push_back({row(1, "111111111111", "A", "root.example.com"), "is not an e-mail address"});
  cases.push_back({withSecrets(row(1, "111111111111"), "tab\there", ""), "password refused: "});
  cases.push_back({withSecrets(row(1, "111111111111"), "Root-Pw-1 ", ""),
                   "password refused: it ends with white space, which the vault would trim"});
  cases.push_back({withSecrets(row(1, "111111111111"), "", "SHORTSECRET"), "mfasecret refused: "});
  cases.push_back(
      {withSecrets(row(1, "111111111111"), "",
                   std::string("otpauth://totp/Amazon%20Web%20Services:root@222222222222?secret=") + kSecret),
       "mfasecret is the enrolment code of AWS account 222222222222"});
  cases.push_back(
      {withSecrets(row(1, "111111111111"), "", "otpauth://hotp/x?secret=AB"), "mfasecret refused: "});
  FleetRow mfaSafe = row(1, "111111111111");
  mfaSafe.safe = "Prod-S";
  cases.push_back({std::move(mfaSafe), "safe Prod-S is an MFA safe"});
  FleetRow shape = row(1, "111111111111");
  shape.shapeProblem = "it has 3 fields where the header has 2";
  cases.push_back({std::move(shape), "it has 3 fields where the header has 2"});
  for (auto& c : cases) {
    const std::string expected = c.reason;
    const auto planned = plan([&] {
      std::vector<FleetRow> rows;
      rows.push_back(std::move(c.row));
      return rows;
    }());
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0].action, Action::Invalid) << expected;
    EXPECT_THAT(planned[0].reason, HasSubstr(expected));
    // A reason never quotes a secret.
    EXPECT_THAT(planned[0].reason, testing::Not(HasSubstr("tab\there")));
  }
  // Columns swapped: the password sits where a checked field should be. No
  // field is quoted or shown before it passed its own check.
  const std::string password = "Xq9!vT-secret";
  for (const auto& swapped :
       {row(1, password), row(1, "111111111111", password), row(1, "111111111111", "A", password)}) {
    std::vector<FleetRow> rows;
    rows.push_back(row(swapped.number, swapped.accountNumber, swapped.accountName, swapped.rootEmail));
    rows.push_back(row(2, swapped.accountNumber, swapped.accountName, swapped.rootEmail));
    const auto planned = plan(std::move(rows));
    for (const auto& p : planned) {
      EXPECT_EQ(p.action, Action::Invalid);
      EXPECT_THAT(p.reason, testing::Not(HasSubstr("Xq9")));
      EXPECT_THAT(shownAccountNumber(p.row), testing::Not(HasSubstr("Xq9")));
      EXPECT_THAT(shownAccountName(p.row), testing::Not(HasSubstr("Xq9")));
    }
  }
}

TEST(ImportPlan, NewAccountsAreCreatedWithTheirSecretNormalised) {
  std::vector<FleetRow> rows;
  rows.push_back(withSecrets(row(1, "111111111111"), "given",
                             std::string(kSecret).substr(0, 32) + "jbswy3dpehpk3pxpjbswy3dpehpk3pxp"));
  rows.push_back(withSecrets(row(2, "222222222222"), "",
                             std::string("otpauth://totp/Amazon%20Web%20Services:root@222222222222?secret=") +
                                 kSecret + "&issuer=Amazon%20Web%20Services"));
  rows.push_back(row(3, "111111111111", "Third"));
  const auto planned = plan(std::move(rows));
  EXPECT_EQ(planned[0].action, Action::Create);
  EXPECT_EQ(planned[0].safe, "AWS-Root");
  EXPECT_TRUE(test::sameSecret(planned[0].mfaSecret.view(), kSecret));
  EXPECT_EQ(planned[1].action, Action::Create);
  EXPECT_EQ(planned[1].reason, "with a generated password");
  EXPECT_TRUE(planned[1].generatePassword);
  EXPECT_TRUE(test::sameSecret(planned[1].mfaSecret.view(), kSecret));
  EXPECT_EQ(planned[2].action, Action::Invalid);
  EXPECT_EQ(planned[2].reason, "accountnum 111111111111 is on row 1 too");
}

TEST(ImportPlan, ExistingAccountsFollowOnExisting) {
  const auto rowsOf = [] {
    std::vector<FleetRow> rows;
    rows.push_back(row(1, "333333333333"));                                    // a pair, names unchanged
    rows.push_back(withSecrets(row(2, "333333333333", "Renamed"), "pw", ""));  // duplicate of row 1
    rows.push_back(row(3, "444444444444"));                                    // three records
    rows.push_back(withSecrets(row(4, "555555555555"), "", kSecret));          // half a pair
    return rows;
  };
  const auto failing = plan(rowsOf());
  EXPECT_EQ(failing[0].action, Action::Invalid);
  EXPECT_THAT(failing[0].reason, HasSubstr("already has records in the vault (20_3, 21_3)"));

  const auto skipping = plan(rowsOf(), {.onExisting = OnExisting::Skip});
  EXPECT_EQ(skipping[0].action, Action::Skip);
  EXPECT_EQ(skipping[2].action, Action::Skip);

  const auto updating = plan(rowsOf(), {.onExisting = OnExisting::Update});
  EXPECT_EQ(updating[0].action, Action::Skip);
  EXPECT_THAT(updating[0].reason, HasSubstr("nothing to change"));
  EXPECT_EQ(updating[1].action, Action::Invalid);  // the duplicate still stops the run
  EXPECT_EQ(updating[2].action, Action::Invalid);
  EXPECT_THAT(updating[2].reason, HasSubstr("has 3 records"));
  EXPECT_EQ(updating[3].action, Action::Update);
  EXPECT_EQ(updating[3].reason, "already in the vault (20_5): creates its MFA record, stores the MFA secret");
  EXPECT_FALSE(updating[3].generatePassword);  // a live root password is left alone
  ASSERT_NE(updating[3].records.password(), nullptr);
  EXPECT_EQ(updating[3].records.password()->id, "20_5");
  EXPECT_TRUE(updating[3].records.mfa().empty());

  std::vector<FleetRow> renamed;
  renamed.push_back(withSecrets(row(1, "333333333333", "Renamed"), "pw", ""));
  const auto rename = plan(std::move(renamed), {.onExisting = OnExisting::Update});
  EXPECT_EQ(rename[0].action, Action::Update);
  EXPECT_THAT(rename[0].reason, HasSubstr("renames it to Renamed, stores the password"));
}

TEST(ImportPlan, ANameTakenInTheSafesIsInvalidNamingTheRecordThatHoldsIt) {
  std::vector<FleetRow> rows;
  rows.push_back(row(1, "111111111111", "acct333333333333"));  // the pair of 333333333333, in another case
  rows.push_back(row(2, "222222222222", "Shared"));
  rows.push_back(row(3, "666666666666", "Shared"));            // two new pairs of one name
  rows.push_back(row(4, "333333333333", "Acct555555555555"));  // renamed to the name of another's record
  rows.push_back(row(5, "777777777777", "Acct555555555555"));
  rows[4].safe = "Other";  // the same name in another safe is free
  const auto planned = plan(std::move(rows), {.onExisting = OnExisting::Update});
  EXPECT_EQ(planned[0].action, Action::Invalid);
  EXPECT_EQ(planned[0].reason,
            "accountname acct333333333333 is taken in safe AWS-Root by record 20_3 (record names are unique "
            "within a safe)");
  EXPECT_EQ(planned[1].action, Action::Create);
  EXPECT_EQ(planned[2].action, Action::Invalid);
  EXPECT_EQ(planned[2].reason,
            "accountname Shared in safe AWS-Root is on row 2 too (record names are unique within a safe)");
  EXPECT_EQ(planned[3].action, Action::Invalid);
  EXPECT_THAT(planned[3].reason, HasSubstr("is taken in safe AWS-Root by record 20_5"));
  EXPECT_EQ(planned[4].action, Action::Create);
}

TEST(ImportPlan, ResumingLeavesDoneRowsAloneAndFinishesOnlyThePairsItBegan) {
  const auto rowsOf = [] {
    std::vector<FleetRow> rows;
    rows.push_back(row(1, "111111111111"));
    rows.push_back(row(2, "555555555555"));  // a password record alone
    rows.push_back(row(3, "222222222222"));
    rows.push_back(row(4, "333333333333"));  // a pair, as the row would make it
    return rows;
  };
  // The results file says the earlier run began row 2 finding no record
  // (it was killed before it learnt 20_5's id), and nothing of row 4.
  PlanSettings settings{
      .onExisting = OnExisting::Fail,
      .doneEarlier = {{1, "111111111111"}, {3, "999999999999"}},
      .begunEarlier = {{2, {.accountNumber = "555555555555", .existing = {}, .created = {}}}}};
  const auto planned = plan(rowsOf(), settings);
  EXPECT_EQ(planned[0].action, Action::DoneEarlier);
  EXPECT_EQ(planned[1].action, Action::Update);
  EXPECT_TRUE(planned[1].generatePassword);
  EXPECT_THAT(planned[1].reason, HasSubstr("finishes the pair an earlier run began (20_5)"));
  EXPECT_EQ(planned[2].action, Action::Invalid);
  EXPECT_THAT(planned[2].reason, HasSubstr("was AWS account 999999999999: it belongs to another file"));
  // A pair the results file does not name as made by the row may hold the
  // root password in use: --on-existing decides, as on a first run.
  EXPECT_EQ(planned[3].action, Action::Invalid);
  EXPECT_THAT(planned[3].reason, HasSubstr("choose --on-existing"));

  struct Case {
    std::map<std::size_t, BegunRow> begun;
    OnExisting onExisting;
    Action action;
  };
  for (const auto& c : std::vector<Case>{
           {{}, OnExisting::Skip, Action::Skip},  // not begun
           {{{2, {.accountNumber = "555555555555", .existing = {"20_5"}, .created = {"21_9"}}}},
            OnExisting::Skip,
            Action::Skip},  // begun, but 20_5 was there before
           {{{2, {.accountNumber = "444444444444", .existing = {}, .created = {}}}},
            OnExisting::Skip,
            Action::Skip},  // another account's row
           {{}, OnExisting::Update, Action::Update},
       }) {
    const auto again = plan(rowsOf(), {.onExisting = c.onExisting, .begunEarlier = c.begun});
    EXPECT_EQ(again[1].action, c.action);
    EXPECT_FALSE(again[1].generatePassword);  // the stored root password stays
  }
}

}  // namespace
}  // namespace morvath::fleet
