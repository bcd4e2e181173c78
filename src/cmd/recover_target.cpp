#include "cmd/recover_target.hpp"

#include "cmd/end_run.hpp"
#include "core/console.hpp"
#include "core/log.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cmd {
namespace {

// At most this many candidates are named when a search matches several accounts.
constexpr std::size_t kMostNamed = 20;

}  // namespace

RecoverTarget recoverTargetOrEnd(std::string_view search,
                                 const std::vector<aws::OrganizationAccount>& organization,
                                 std::string_view managementAccount,
                                 const cyberark::AccountListing& listing) {
  using Verdict = accounts::RecoverChoice::Verdict;
  accounts::RecoverChoice choice =
      accounts::chooseRecoverTarget(search, organization, managementAccount, *listing.map);
  const std::string shownSearch = terminalSafe(search);
  const char* number = choice.number.c_str();
  switch (choice.verdict) {
    case Verdict::Chosen:
      break;
    case Verdict::NoMatch:
      logFatal(strprintf("No AWS account matches \"%s\", in the Organization or in the vault",
                         shownSearch.c_str()));
    case Verdict::Several: {
      out(strprintf("\"%s\" matches %zu AWS accounts:\n", shownSearch.c_str(), choice.candidates.size()));
      std::size_t named = 0;
      for (const auto& [candidate, name] : choice.candidates) {
        if (++named > kMostNamed) break;
        out("  " + candidate + " " + terminalSafe(name) + "\n");
      }
      logFatal("recover works on one account: give a search that matches only it (its number, say)");
    }
    case Verdict::NotInOrganization:
      logFatal(strprintf(
          "AWS account %s is not in the AWS Organization: AssumeRoot cannot reach its root user", number));
    case Verdict::Management:
      logFatal(strprintf("AWS account %s is the management account: AssumeRoot does not reach its root user",
                         number));
    case Verdict::NotActive:
      logFatal(strprintf("AWS account %s is %s: only an ACTIVE account's root user can be recovered", number,
                         terminalSafe(choice.target.account.state).c_str()));
    case Verdict::UntidyRecords: {
      Error error =
          errorOf(Error::Kind::Input,
                  strprintf("The vault holds %zu records of AWS account %s that are not one password "
                            "record and one MFA record, nor a password record alone: nothing was changed",
                            choice.records, number));
      error.hint = strprintf("`morvath audit -s %s` names them; complete or tidy the pair first", number);
      endRun(error);
    }
    case Verdict::NoAddress:
      logFatal(strprintf("AWS sent no e-mail address of AWS account %s, and the vault has no pair for it",
                         number));
  }
  RecoverTarget& target = choice.target;
  if (!target.otherVaultRootUser.empty()) {
    logLine(strprintf(
        "The vault's root user name of AWS account %s is %s; AWS knows the root user as %s, "
        "where the reset link goes",
        number, terminalSafe(target.otherVaultRootUser).c_str(), terminalSafe(target.rootEmail).c_str()));
  }
  return std::move(target);
}

}  // namespace morvath::cmd
