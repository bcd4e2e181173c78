/*
 * Selects vault records by exact attributes or by a search text, and thins grouped accounts by the
 * same text rule. Each FilterAccts form first turns its arguments into a Selection, refusing a
 * forbidden mix, and then runs passes() on each record, copying the hits or erasing the misses.
 * FilterAcctsPairs needs no Selection and calls matchesSearch directly.
 */
#include "cmd/filteraccounts.hpp"

#include "core/log.hpp"

namespace morvath::cmd {
namespace {

using cyberark::PasswordVaultAccount;

// An empty part is found at position 0 and so matches every text; passes() and FilterAcctsPairs
// therefore test for an empty search before they get here. The comparison is case-sensitive.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool matchesSearch(const PasswordVaultAccount& a, std::string_view search) {
  return contains(a.ID, search) || contains(a.Platformaccount.Accountname, search) ||
         contains(a.Name, search) || contains(a.Platformaccount.AWSAccountId, search) ||
         contains(a.Username, search) || contains(a.Safename, search) || contains(a.Platformid, search);
}

// An unused (empty) filter accepts every value.
bool accepts(std::string_view filter, std::string_view value) { return filter.empty() || filter == value; }

}  // namespace

namespace {

// The selection rule of both FilterAccts forms.
struct Selection {
  // These are views into the caller's strings, so a Selection must not outlive the call that built
  // it. Their order matters: selection() fills them by position, and as all have the same type, a
  // swap would compile unnoticed.
  std::string_view id, accountname, name, accountnum, safe, platformid, search;

  bool passes(const PasswordVaultAccount& a) const {
    // The safe is tested before the mode is chosen: with safe 'A' and search '12', a record in
    // safe 'B' fails even if its id contains '12'.
    if (!accepts(safe, a.Safename)) return false;
    if (!search.empty()) return matchesSearch(a, search);
    return accepts(id, a.ID) && accepts(accountname, a.Platformaccount.Accountname) &&
           accepts(name, a.Name) && accepts(accountnum, a.Platformaccount.AWSAccountId) &&
           accepts(platformid, a.Platformid);
  }
};

Selection selection(std::string_view id, std::string_view accountname, std::string_view name,
                    std::string_view accountnum, std::string_view safe, std::string_view platformid,
                    std::string_view search) {
  // safe is left out of this test because passes() applies it in both modes.
  if (!search.empty() &&
      !(id.empty() && accountname.empty() && name.empty() && accountnum.empty() && platformid.empty())) {
    logFatal("Fuzzy Search specificed with an attribute search.  Can only perform a single search type.");
  }
  return {id, accountname, name, accountnum, safe, platformid, search};
}

}  // namespace

cyberark::PasswordVaultAccounts FilterAccts(const cyberark::PasswordVaultAccounts& accounts,
                                            std::string_view id, std::string_view accountname,
                                            std::string_view name, std::string_view accountnum,
                                            std::string_view safe, std::string_view platformid,
                                            std::string_view search) {
  const auto rule = selection(id, accountname, name, accountnum, safe, platformid, search);
  cyberark::PasswordVaultAccounts selected;
  for (const auto& a : accounts.PV) {
    if (rule.passes(a)) selected.PV.push_back(a);
  }
  return selected;
}

cyberark::PasswordVaultAccounts FilterAccts(cyberark::PasswordVaultAccounts&& accounts, std::string_view id,
                                            std::string_view accountname, std::string_view name,
                                            std::string_view accountnum, std::string_view safe,
                                            std::string_view platformid, std::string_view search) {
  // Built before the move, so a refused combination leaves the caller's records in place.
  const auto rule = selection(id, accountname, name, accountnum, safe, platformid, search);
  cyberark::PasswordVaultAccounts selected;
  selected.PV = std::move(accounts.PV);
  std::erase_if(selected.PV, [&](const PasswordVaultAccount& a) { return !rule.passes(a); });
  // Resets the whole list, so no other member goes on describing records that have been moved out.
  accounts = {};
  return selected;
}

cyberark::AccountMap& FilterAcctsPairs(cyberark::AccountMap& map, std::string_view search) {
  if (search.empty()) return map;
  std::erase_if(map, [&](const auto& entry) {
    for (const auto* record : entry.second) {
      // The first record without the text condemns its group, so a pair survives only if both of
      // its records contain the search.
      if (!matchesSearch(*record, search)) return true;
    }
    return false;
  });
  return map;
}

}  // namespace morvath::cmd
