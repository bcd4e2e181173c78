#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/secret.hpp"

// What CyberArk Identity answers, read leniently: members matched exactly or
// else without regard to case, a member of the wrong type read as missing.
namespace morvath::cyberark {

// The member `key` of an object, matched exactly or else without regard to
// case; NO_SUCH_FIELD when there is none.
simdjson::simdjson_result<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key);
// A text member; empty when missing or not text.
std::string text(simdjson::dom::object object, std::string_view key);
// A whole number of at most 11 digits, sent as a number or as text.
std::optional<std::int64_t> number(simdjson::dom::object object, std::string_view key);

// One way of proving who one is that Identity offers.
struct Mechanism {
  std::string id;            // MechanismId
  std::string name;          // Name: UP, OTP, OATH, SMS, EMAIL, SQ, PF, ...
  std::string answerType;    // AnswerType: Text, StartOob, StartTextOob
  std::string promptList;    // PromptSelectMech: how it is named in a list
  std::string promptChosen;  // PromptMechChosen: what to do once chosen
  // MultipartMechanism.MechanismParts: the security questions, each answered
  // under its own Uuid: (Uuid, QuestionText).
  std::vector<std::pair<std::string, std::string>> parts;
};

// What Identity answered to one step of a logon.
struct IdentityAnswer {
  bool success = false;                            // success
  std::string message;                             // Message
  std::string sessionId;                           // Result.SessionId
  std::string summary;                             // Result.Summary
  std::string podFqdn;                             // Result.PodFqdn
  std::string redirectUrl;                         // Result.IdpRedirectShortUrl, else IdpRedirectUrl
  std::string generatedAuthValue;                  // Result.GeneratedAuthValue: the number to match
  std::string idpSessionId;                        // Result.IdpLoginSessionId
  std::string state;                               // Result.State (of OobAuthStatus)
  Secret token;                                    // Result.Token
  std::optional<std::int64_t> lifetime;            // Result.TokenLifetime, seconds
  std::vector<std::vector<Mechanism>> challenges;  // Result.Challenges[].Mechanisms[]
};

// nullopt for a body that is not a JSON object.
std::optional<IdentityAnswer> readIdentityAnswer(std::string_view body);

// What a mechanism looks like to someone reading it: its own words.
std::string mechanismLabel(const Mechanism& mechanism);
// Approved elsewhere (a push, an email link) rather than answered here.
bool isOutOfBand(const Mechanism& mechanism);

}  // namespace morvath::cyberark
