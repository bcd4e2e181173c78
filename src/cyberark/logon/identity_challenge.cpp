/*
 * Answers one chosen mechanism and posts the result to Identity. answerMechanism picks the way:
 * waiting for an approval, a set of security questions, or a single text. All of them send through
 * postAdvance, which takes ready JSON, while advance sits on top of it and quotes plain text
 * first. Strings that hold an answer are wiped once they have been sent.
 */
#include "core/ascii.hpp"
#include "core/json_string.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"
#include "cyberark/logon/identity_steps.hpp"

namespace morvath::cyberark {
namespace {

// Security questions: each question shown and answered on its own, sent
// together as one object keyed by each question's Uuid.
Result<IdentityAnswer> answerQuestions(const Flow& flow, const Challenge& at) {
  const LogonDialog& dialog = flow.dialog;
  if (!dialog.answer)
    return logonError("Logon failed: Identity asks " + flow.user +
                          " security questions and there is no terminal "
                          "to answer on",
                      "run the command on a terminal, or log on once with 'morvath logon'");
  if (dialog.notice && !at.mechanism.promptChosen.empty())
    dialog.notice(terminalSafe(at.mechanism.promptChosen));
  std::string answers = "{";
  // Builds the object piece by piece: ids a and b answered x and y give {"a":"x","b":"y"}. One
  // missing answer abandons the whole set, and what was collected so far is wiped before
  // returning.
  for (const auto& [id, question] : at.mechanism.parts) {
    auto asked = ask(dialog.answer, terminalSafe(question.empty() ? at.label : question));
    if (!asked) {
      wipeString(answers);
      return asked.error();
    }
    std::optional<std::string>& typed = asked.value();
    if (!typed) {
      wipeString(answers);
      return logonError("Logon failed: a security question of " + flow.user + " was not answered",
                        "run the command on a terminal and answer every question");
    }
    // The size is 1 while just the opening brace is there, so the first member gets no comma.
    if (answers.size() > 1) answers += ',';
    answers += jsonQuote(id) + ":" + jsonQuote(*typed);
    wipeString(*typed);
  }
  answers += '}';
  // Goes to postAdvance directly because answers is already a JSON object; advance would quote it
  // into a string.
  Result<IdentityAnswer> advanced = postAdvance(flow, at, "Answer", answers);
  wipeString(answers);
  return advanced;
}

// A password or a code, from the password setting or typed.
Result<IdentityAnswer> answerText(const Flow& flow, const Challenge& at) {
  const Mechanism& mechanism = at.mechanism;
  std::optional<std::string> answer;
  // The password setting answers only the mechanism named UP, and only when it is not empty;
  // otherwise the user is asked.
  if (equalIgnoringAsciiCase(mechanism.name, "UP") && !flow.settings.password.empty())
    answer = flow.settings.password;
  else if (auto asked = ask(flow.dialog.answer,
                            terminalSafe(mechanism.promptChosen.empty() ? at.label : mechanism.promptChosen));
           !asked)
    return asked.error();
  else
    answer = std::move(asked.value());
  // The prompt itself did not fail but brought no answer, so there is nothing to send.
  if (!answer)
    return logonError("Logon failed: Identity asks " + flow.user + " for \"" + at.label +
                          "\" and there is no terminal to answer on",
                      "run the command on a terminal, or log on once with 'morvath logon'");
  Result<IdentityAnswer> advanced = advance(flow, at, "Answer", *answer);
  wipeString(*answer);
  return advanced;
}

}  // namespace

Result<std::size_t> chooseMechanism(const Flow& flow, const std::vector<Mechanism>& offered) {
  // With a single mechanism there is nothing to ask. An empty list gives 0 as well, so the caller
  // must not pass one if it indexes with the result.
  if (offered.size() <= 1) return std::size_t{0};
  std::vector<std::string> labels;
  for (const Mechanism& m : offered) labels.push_back(mechanismLabel(m));
  auto asked = ask(flow.dialog.choose, "Choose how to prove who you are", labels);
  if (!asked) return asked.error();
  const std::optional<std::size_t> pick = asked.value();
  // The caller indexes `offered` with the pick, so an index beyond the end is turned into an error
  // here.
  if (!pick || *pick >= offered.size())
    return logonError(
        "Logon failed: Identity lets " + flow.user + " choose how to log on, and there is no terminal",
        "run the command on a terminal, or log on once with 'morvath logon'");
  return *pick;
}

// Also serves for a successful answer whose summary the logon does not know. The hint depends on
// the mechanism: UP points to the password setting, others to a fresh code.
Error refusedAnswer(const Flow& flow, const Challenge& at, const IdentityAnswer& said,
                    std::string_view path) {
  return withRequest(
      logonError(strprintf("Logon failed: Identity refused the answer to \"%s\": %s", at.label.c_str(),
                           said.message.empty() ? "no reason given" : terminalSafe(said.message).c_str()),
                 equalIgnoringAsciiCase(at.mechanism.name, "UP")
                     ? "check the password setting, or leave it empty to type the password"
                     : "run the command again; a code is good only once and for a short time"),
      flow.base + std::string(path), 200);
}
// answerJson is inserted unquoted and must be valid JSON already; when it is empty, the Answer
// member is left out, as for Poll and StartOOB.
Result<IdentityAnswer> postAdvance(const Flow& flow, const Challenge& at, std::string_view action,
                                   std::string_view answerJson) {
  std::string body =
      jsonObject({{"SessionId", at.sessionId}, {"MechanismId", at.mechanism.id}, {"Action", action}});
  if (!answerJson.empty()) {
    // Reopens the finished object: the closing brace is removed, the Answer member appended and
    // the brace put back, giving {...,"Action":"Answer","Answer":"123"}.
    body.pop_back();
    body += ",\"Answer\":";
    body += answerJson;
    body += '}';
  }
  Result<IdentityAnswer> reply = postStep(flow, kAdvancePath, body);
  // The body contains the answer in plain text, so it is wiped whether or not the post succeeded.
  wipeString(body);
  return reply;
}

Result<IdentityAnswer> advance(const Flow& flow, const Challenge& at, std::string_view action,
                               std::string_view answer) {
  // For other actions `answer` is ignored. An empty answer to "Answer" is still sent, because
  // quoting turns it into "", which is not empty JSON.
  if (action != "Answer") return postAdvance(flow, at, action, {});
  std::string quoted = jsonQuote(answer);
  Result<IdentityAnswer> reply = postAdvance(flow, at, action, quoted);
  wipeString(quoted);
  return reply;
}

Result<IdentityAnswer> answerMechanism(const Flow& flow, const Challenge& at) {
  // Out of band is tested first, so such a mechanism waits for approval even if it also lists
  // parts.
  if (isOutOfBand(at.mechanism)) return awaitApproval(flow, at);
  if (!at.mechanism.parts.empty()) return answerQuestions(flow, at);
  return answerText(flow, at);
}

}  // namespace morvath::cyberark
