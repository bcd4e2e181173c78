#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "cyberark/logon/identity_answer.hpp"
#include "cyberark/logon/identity_flow.hpp"

// The steps of an interactive CyberArk Identity logon, each its own file:
// the start, a browser logon, choosing and answering a challenge, and an
// approval elsewhere. The Identity logon unit drives them.
namespace morvath::cyberark {

// StartAuthentication, following pod redirects (flow.base follows them); a
// refusal is an error.
Result<IdentityAnswer> start(Flow& flow);

// A federated user logs on at the identity provider in a browser: polled
// until it succeeded (the answer with the token), failed or took too long.
Result<IdentityAnswer> browserLogon(const Flow& flow, const IdentityAnswer& step);

// Which of the offered mechanisms the operator takes; the only one needs no choice.
Result<std::size_t> chooseMechanism(const Flow& flow, const std::vector<Mechanism>& offered);

// One mechanism of one challenge, in the session `sessionId`.
struct Challenge {
  const std::string& sessionId;
  const Mechanism& mechanism;
  std::string label;
};

// The chosen mechanism answered: typed, from the password setting, or
// approved elsewhere.
Result<IdentityAnswer> answerMechanism(const Flow& flow, const Challenge& at);

// The error for an answer Identity did not take.
Error refusedAnswer(const Flow& flow, const Challenge& at, const IdentityAnswer& said, std::string_view path);

// AdvanceAuthentication with `action`; for "Answer" with `answer` as its text.
Result<IdentityAnswer> advance(const Flow& flow, const Challenge& at, std::string_view action,
                               std::string_view answer);
// `answerJson`: the Answer member as JSON (a string, or the object of a
// multipart mechanism's answers); empty for an action without one.
Result<IdentityAnswer> postAdvance(const Flow& flow, const Challenge& at, std::string_view action,
                                   std::string_view answerJson);

// An approval elsewhere (a push, an email link): polled until it is no
// longer pending, or answered with a code typed meanwhile.
Result<IdentityAnswer> awaitApproval(const Flow& flow, const Challenge& at);

}  // namespace morvath::cyberark
