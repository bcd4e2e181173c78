/*
 * Turns the JSON body of one Identity reply into an IdentityAnswer that the steps of a logon act
 * on. The parser lives just for the one call of readIdentityAnswer, so texts are copied out as
 * std::string before it goes. The lookups share one path through member, and a missing or mistyped
 * value becomes an empty text, false or nullopt, not a failure. The label and the out-of-band test
 * at the end work on the mechanisms read here.
 */
#include "cyberark/logon/identity_answer.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cyberark {
// The whole object is scanned because a later exact match must beat an earlier loose one: for the
// key "Token" in {"token":1,"Token":2,"TOKEN":3} the result is 2. Among matches of equal rank the
// last one wins.
simdjson::simdjson_result<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key) {
  std::optional<simdjson::dom::element> found;
  bool exact = false;
  for (const auto field : object) {
    if (field.key == key) {
      found = field.value;
      exact = true;
    } else if (!exact && equalIgnoringAsciiCase(field.key, key)) {
      found = field.value;
    }
  }
  if (!found) return simdjson::NO_SUCH_FIELD;
  // Wrapped as a result so that callers can chain get_string() or get_object() and test for a
  // missing member and a wrong type in one comparison.
  return simdjson::simdjson_result<simdjson::dom::element>(simdjson::dom::element(*found));
}

std::string text(simdjson::dom::object object, std::string_view key) {
  std::string_view value;
  if (member(object, key).get_string().get(value) != simdjson::SUCCESS) return {};
  return std::string(value);
}

std::optional<std::int64_t> number(simdjson::dom::object object, std::string_view key) {
  const auto value = member(object, key);
  std::int64_t whole = 0;
  double real = 0;
  if (value.get_int64().get(whole) == simdjson::SUCCESS) return whole;
  // The range is tested before the cast, since converting a double that does not fit an int64 is
  // undefined. The fraction is dropped: 3600.9 gives 3600.
  if (value.get_double().get(real) == simdjson::SUCCESS && real >= 0 && real < 1e12)
    return static_cast<std::int64_t>(real);
  std::string_view digits;  // some issuers send numbers as text
  // Digits only, so "-5" or "36.5" gives nullopt. The limits on length keep std::stoll from
  // throwing on empty or overflowing text.
  if (value.get_string().get(digits) == simdjson::SUCCESS && !digits.empty() && digits.size() < 12 &&
      std::all_of(digits.begin(), digits.end(), isAsciiDigit))
    return std::stoll(std::string(digits));
  return std::nullopt;
}

namespace {

Mechanism readMechanism(simdjson::dom::object m) {
  Mechanism read{text(m, "MechanismId"),      text(m, "Name"),
                 text(m, "AnswerType"),       text(m, "PromptSelectMech"),
                 text(m, "PromptMechChosen"), {}};
  simdjson::dom::object multipart;
  simdjson::dom::array parts;
  // Both lookups must succeed for the nested list to count; otherwise the parts are looked for
  // directly on the mechanism.
  const bool nested = member(m, "MultipartMechanism").get_object().get(multipart) == simdjson::SUCCESS &&
                      member(multipart, "MechanismParts").get_array().get(parts) == simdjson::SUCCESS;
  if (nested || member(m, "MechanismParts").get_array().get(parts) == simdjson::SUCCESS) {
    for (const auto part : parts) {
      simdjson::dom::object p;
      if (part.get_object().get(p) != simdjson::SUCCESS) continue;
      std::string id = text(p, "Uuid");
      // A part without a Uuid is dropped, because answerQuestions uses the Uuid as the key of the
      // answer.
      if (!id.empty()) read.parts.emplace_back(std::move(id), text(p, "QuestionText"));
    }
  }
  return read;
}

// The mechanisms of one challenge; what is not an object is passed over.
std::vector<Mechanism> readMechanisms(simdjson::dom::array mechanisms) {
  std::vector<Mechanism> offered;
  for (const auto mechanism : mechanisms) {
    simdjson::dom::object m;
    if (mechanism.get_object().get(m) == simdjson::SUCCESS) offered.push_back(readMechanism(m));
  }
  return offered;
}

}  // namespace

std::optional<IdentityAnswer> readIdentityAnswer(std::string_view body) {
  simdjson::dom::parser parser;
  simdjson::dom::object root;
  // The final true lets simdjson copy the body into a buffer of its own when the padding it reads
  // past the end is not there, so a caller may pass a view of any string.
  if (parser.parse(body.data(), body.size(), true).get_object().get(root) != simdjson::SUCCESS)
    return std::nullopt;
  IdentityAnswer answer;
  bool success = false;
  answer.success = member(root, "success").get_bool().get(success) == simdjson::SUCCESS && success;
  answer.message = text(root, "Message");
  simdjson::dom::object result;
  // A reply without a Result object still counts as an answer: it carries just the success flag
  // and the message, which is enough to report a refusal.
  if (member(root, "Result").get_object().get(result) != simdjson::SUCCESS) return answer;
  answer.sessionId = text(result, "SessionId");
  answer.summary = text(result, "Summary");
  answer.podFqdn = text(result, "PodFqdn");
  answer.redirectUrl = text(result, "IdpRedirectShortUrl");
  if (answer.redirectUrl.empty()) answer.redirectUrl = text(result, "IdpRedirectUrl");
  answer.generatedAuthValue = text(result, "GeneratedAuthValue");
  answer.idpSessionId = text(result, "IdpLoginSessionId");
  answer.state = text(result, "State");
  std::string_view token;
  // Read as a view and not through text, which would leave one more plain std::string copy of the
  // token in memory.
  if (member(result, "Token").get_string().get(token) == simdjson::SUCCESS) answer.token = Secret(token);
  answer.lifetime = number(result, "TokenLifetime");
  simdjson::dom::array challenges;
  if (member(result, "Challenges").get_array().get(challenges) == simdjson::SUCCESS) {
    for (const auto challenge : challenges) {
      simdjson::dom::object challengeObject;
      simdjson::dom::array mechanisms;
      if (challenge.get_object().get(challengeObject) != simdjson::SUCCESS ||
          member(challengeObject, "Mechanisms").get_array().get(mechanisms) != simdjson::SUCCESS)
        continue;
      std::vector<Mechanism> offered = readMechanisms(mechanisms);
      // Empty challenges are left out, so every entry of answer.challenges has a first mechanism;
      // the logon relies on this when chooseMechanism returns index 0.
      if (!offered.empty()) answer.challenges.push_back(std::move(offered));
    }
  }
  return answer;
}

std::string mechanismLabel(const Mechanism& mechanism) {
  // Falls back from the list prompt to the name and then to the id, and the chosen text goes
  // through terminalSafe because it came from the server.
  const std::string& label = !mechanism.promptList.empty() ? mechanism.promptList : mechanism.name;
  return terminalSafe(label.empty() ? mechanism.id : label);
}

bool isOutOfBand(const Mechanism& mechanism) {
  return equalIgnoringAsciiCase(mechanism.answerType, "StartOob") ||
         equalIgnoringAsciiCase(mechanism.answerType, "StartTextOob");
}

}  // namespace morvath::cyberark
