#include "cyberark/answer.hpp"

#include <simdjson.h>

#include <algorithm>

#include "core/ascii.hpp"
#include "core/secret.hpp"
#include "core/strprintf.hpp"
#include "core/terminal_text.hpp"

namespace morvath::cyberark {
namespace {

// The whole body checked as one JSON value; nullopt when it is not one.
std::optional<simdjson::dom::element> parse(simdjson::dom::parser& parser, std::string_view body) {
  simdjson::dom::element element;
  // The true makes simdjson copy the body into a padded buffer when needed, since it reads past
  // the end of its input. The element points into the parser's memory, so callers keep the parser
  // alive while they use it.
  if (parser.parse(body.data(), body.size(), true).get(element) != simdjson::SUCCESS) return std::nullopt;
  return element;
}

// A text member of `object` (key in any case, an exact match first).
std::string_view textMember(simdjson::dom::object object, std::string_view key) {
  std::string_view found;
  for (const auto member : object) {
    std::string_view text;
    if (!equalIgnoringAsciiCase(member.key, key) || member.value.get_string().get(text) != simdjson::SUCCESS)
      continue;
    if (member.key == key) return text;
    if (found.empty()) found = text;
  }
  return found;
}

// One entry of Details: a text, or an object naming the parameter and what is wrong with it.
std::string detailText(simdjson::dom::element element) {
  std::string_view text;
  if (element.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
  simdjson::dom::object object;
  if (element.get_object().get(object) != simdjson::SUCCESS) return {};
  std::string_view said = textMember(object, "ErrorMessage");
  if (said.empty()) said = textMember(object, "Message");
  const std::string_view parameter = textMember(object, "ParameterName");
  if (parameter.empty() || said.empty()) return std::string(said.empty() ? parameter : said);
  return std::string(parameter) + ": " + std::string(said);
}

std::string detailsOf(simdjson::dom::element details) {
  std::string joined;
  const auto add = [&](std::string text) {
    if (text.empty()) return;
    if (!joined.empty()) joined += "; ";
    joined += text;
  };
  simdjson::dom::array list;
  if (details.get_array().get(list) == simdjson::SUCCESS) {
    for (const auto entry : list) add(detailText(entry));
  } else {
    add(detailText(details));
  }
  if (joined.size() > kDetailsLimit) joined = joined.substr(0, kDetailsLimit) + "...";
  return joined;
}

}  // namespace

std::optional<std::string> jsonString(std::string_view body) {
  // The string is a password or a token. The parser reads our own padded copy,
  // wiped afterwards, and its string buffer, where the string lies unescaped
  // at the start, is overwritten by parsing a blank string of the same length.
  std::string padded(body.size() + simdjson::SIMDJSON_PADDING, ' ');
  std::copy(body.begin(), body.end(), padded.begin());
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  std::string_view text;
  std::optional<std::string> found;
  // The buffer already has its padding, so false keeps the parser from making another copy of the
  // secret.
  if (parser.parse(padded.data(), body.size(), false).get(element) == simdjson::SUCCESS &&
      element.get_string().get(text) == simdjson::SUCCESS) {
    // Copied out first, because text is a view into the string buffer that the next parse
    // overwrites.
    found = std::string(text);
    // For a three-byte string the blank JSON is five bytes, with quotes at 0 and 4 and spaces
    // between; the padding follows.
    std::string blank(text.size() + 2 + simdjson::SIMDJSON_PADDING, ' ');
    blank[0] = blank[text.size() + 1] = '"';
    (void)parser.parse(blank.data(), text.size() + 2, false);
  }
  // Reached on failure too, since a body that does not parse may still hold the secret.
  wipeString(padded);
  return found;
}

bool isJsonObject(std::string_view body) {
  simdjson::dom::parser parser;
  const auto element = parse(parser, body);
  return element && element->is_object();
}

std::string_view jsonTypeName(std::string_view body) {
  simdjson::dom::parser parser;
  const auto element = parse(parser, body);
  if (!element) return {};
  switch (element->type()) {
    case simdjson::dom::element_type::STRING:
      return "string";
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
      return "number";
    case simdjson::dom::element_type::OBJECT:
      return "object";
    case simdjson::dom::element_type::ARRAY:
      return "array";
    case simdjson::dom::element_type::BOOL:
      return "boolean";
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
  }
  return {};
}

bool hasArrayMember(std::string_view body, std::initializer_list<std::string_view> keys) {
  simdjson::dom::parser parser;
  const auto element = parse(parser, body);
  simdjson::dom::object object;
  if (!element || element->get_object().get(object) != simdjson::SUCCESS) return false;
  // A matching key whose value is not an array does not end the search. With the key "value",
  // {"Value":[]} passes and {"value":null} does not.
  for (const auto member : object)
    for (const std::string_view key : keys)
      if (equalIgnoringAsciiCase(key, member.key) && member.value.is_array()) return true;
  return false;
}

std::optional<VaultErrorObject> errorObject(std::string_view body) {
  simdjson::dom::parser parser;
  const auto element = parse(parser, body);
  simdjson::dom::object object;
  if (!element || element->get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  VaultErrorObject found;
  std::string details;
  bool exactCode = false, exactMessage = false;
  for (const auto member : object) {
    const std::string_view key = member.key;
    if (equalIgnoringAsciiCase(key, "Details")) {
      if (details.empty() || key == "Details") details = detailsOf(member.value);
      continue;
    }
    const bool code = equalIgnoringAsciiCase(key, "ErrorCode");
    const bool message = equalIgnoringAsciiCase(key, "ErrorMessage");
    std::string_view text;
    if ((!code && !message) || member.value.get_string().get(text) != simdjson::SUCCESS) continue;
    // An exact key wins over one that differs in case.
    const bool exact = key == (code ? "ErrorCode" : "ErrorMessage");
    bool& exactSeen = code ? exactCode : exactMessage;
    if (exactSeen && !exact) continue;
    exactSeen = exactSeen || exact;
    (code ? found.code : found.message) = std::string(text);
  }
  if (found.code.empty()) return std::nullopt;
  if (!details.empty()) {
    while (!found.message.empty() && (found.message.back() == '.' || found.message.back() == ' '))
      found.message.pop_back();
    found.message += (found.message.empty() ? "" : ": ") + details;
  }
  return found;
}

const char* methodWord(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get:
      return "Get";
    case HttpMethod::Post:
      return "Post";
    case HttpMethod::Patch:
      return "Patch";
    case HttpMethod::Delete:
      return "Delete";
  }
  return "";
}

bool isUsableToken(std::string_view token) {
  if (token.empty() || token.size() > kTokenLimit) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string vaultErrorLines(std::string_view code, std::string_view message) {
  return terminalSafe(code) + "\n" + terminalSafe(message);
}

Error answerError(HttpMethod method, std::string url, const Answer& answer, std::string_view expected) {
  Error error;
  error.kind = isSuccess(answer.status) ? Error::Kind::Answer : Error::Kind::Refused;
  error.method = methodWord(method);
  error.url = std::move(url);
  error.status = answer.status;
  if (auto object = errorObject(answer.body)) {
    // The vault's words reach the log, whose guard keeps line breaks.
    error.code = terminalSafe(object->code);
    error.message = terminalSafe(object->message);
  } else if (isSuccess(answer.status)) {
    error.message = answer.body.empty() ? strprintf("an empty answer instead of %s", expected)
                                        : strprintf("an answer that is not %s", expected);
  }
  return error;
}

}  // namespace morvath::cyberark
