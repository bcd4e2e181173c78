/*
 * Asks the desktop portal for a screenshot over the session bus and returns the URI it names;
 * localPathOfUri turns such a URI into a file path. The method call yields just a request handle,
 * while the result arrives later as a Response signal on that object. So a match is installed on
 * the predicted request path before the call, and onResponse fills an Answer that the loop in
 * portalScreenshot waits for. One deadline is shared by the call and the wait.
 */
#include "mfa/portal_screenshot.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/ascii.hpp"
#include "core/core_dumps.hpp"
#include "core/strprintf.hpp"

namespace morvath::mfa {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
// Releasing the slot removes its signal match, so onResponse is no longer called through it.
struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// Frees what sd-bus stores in the error; copying is barred because two owners would free the same
// strings.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  // Prefers the message, then the error name, and falls back to the errno text of rc, which sd-bus
  // returns negated.
  std::string text(int rc) const {
    if (error_.message != nullptr) return error_.message;
    if (error_.name != nullptr) return error_.name;
    return std::strerror(rc < 0 ? -rc : rc);
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// What the Request object's Response signal carried.
struct Answer {
  bool arrived = false;
  // Starts as a failure code, so an answer that cannot be read never passes for success, which is
  // 0.
  uint32_t response = 2;
  std::string uri;
  std::string error;
};

// Reads (u response, a{sv} results), keeping results["uri"].
int readResponse(sd_bus_message* m, Answer& answer) {
  int rc = sd_bus_message_read(m, "u", &answer.response);
  if (rc < 0) return rc;
  rc = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (rc < 0) return rc;
  // Positive while an entry was entered, 0 at the end of the array, negative on error.
  while ((rc = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if ((rc = sd_bus_message_read(m, "s", &key)) < 0) return rc;
    const char* uri = nullptr;
    // A uri value that cannot be read as a string goes to the skip below, like the values of other
    // keys.
    if (std::strcmp(key, "uri") == 0 && sd_bus_message_read(m, "v", "s", &uri) >= 0 && uri != nullptr) {
      // Copied, because the string read belongs to the message.
      answer.uri = uri;
    } else if ((rc = sd_bus_message_skip(m, "v")) < 0) {
      return rc;
    }
    // Each entry must be left before the next one can be entered.
    if ((rc = sd_bus_message_exit_container(m)) < 0) return rc;
  }
  if (rc < 0) return rc;
  return sd_bus_message_exit_container(m);
}

int onResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(userdata);
  // Set before parsing, so that a malformed answer also ends the wait and its error gets reported.
  answer.arrived = true;
  if (const int rc = readResponse(m, answer); rc < 0)
    answer.error = strprintf("unreadable answer from the screenshot portal: %s", std::strerror(-rc));
  return 0;
}

// The slot keeps a pointer to answer, which must therefore outlive it. On failure rc is negative
// and the returned slot is empty.
Slot watchResponse(sd_bus* bus, const std::string& path, Answer& answer, int& rc) {
  sd_bus_slot* slot = nullptr;
  rc = sd_bus_match_signal(bus, &slot, nullptr, path.c_str(), "org.freedesktop.portal.Request", "Response",
                           onResponse, &answer);
  return Slot(slot);
}

uint64_t microseconds(std::chrono::steady_clock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  // A negative count cast to unsigned would become an enormous timeout, so a passed deadline gives
  // 0.
  return us > 0 ? static_cast<uint64_t>(us) : 0;
}

}  // namespace

std::optional<std::string> localPathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  // An empty authority or "localhost" only: the picture must be on this machine.
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  // With any other host the rest starts with its name instead of a slash, and a relative path is
  // refused the same way.
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Only a complete escape is decoded: "%20" gives 2 * 16 + 0 = 32, a space, while "%zz" or a
    // trailing "%2" is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() && hexDigitValue(rest[i + 1]) >= 0 &&
        hexDigitValue(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(hexDigitValue(rest[i + 1]) * 16 + hexDigitValue(rest[i + 2]));
      // A NUL would end the path early in C file calls, which would then open a different file.
      if (c == '\0') return std::nullopt;
      path.push_back(c);
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path;
}

// A connection ":1.42" with token "morvath7" gives
// "/org/freedesktop/portal/desktop/request/1_42/morvath7"; dots are replaced because object paths
// do not allow them.
std::string portalRequestPath(std::string_view uniqueName, std::string_view token) {
  std::string sender(uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + std::string(token);
}

Result<std::string> portalScreenshot(std::chrono::milliseconds timeout) {
  const DumpableWhileAlive identifiable;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sd_bus* raw = nullptr;
  int rc = sd_bus_open_user(&raw);
  const Bus bus(raw);
  if (rc < 0) return errorOf(Error::Kind::System, strprintf("no session bus: %s", std::strerror(-rc)));

  const char* unique = nullptr;
  if ((rc = sd_bus_get_unique_name(bus.get(), &unique)) < 0)
    return errorOf(Error::Kind::System, strprintf("no session bus: %s", std::strerror(-rc)));
  const std::string token = strprintf("morvath%d", static_cast<int>(::getpid()));
  std::string requestPath = portalRequestPath(unique, token);

  // Watched before asking, so that a quick answer is not missed.
  Answer answer;
  // Declared after bus and answer, so it is destroyed before both.
  Slot watch = watchResponse(bus.get(), requestPath, answer, rc);
  if (rc < 0)
    return errorOf(Error::Kind::System,
                   strprintf("cannot watch the screenshot portal: %s", std::strerror(-rc)));

  sd_bus_message* rawCall = nullptr;
  rc = sd_bus_message_new_method_call(bus.get(), &rawCall, kPortal, kPortalPath,
                                      "org.freedesktop.portal.Screenshot", "Screenshot");
  const Message call(rawCall);
  if (rc < 0)
    return errorOf(Error::Kind::System,
                   strprintf("cannot ask the screenshot portal: %s", std::strerror(-rc)));
  // The 2 counts the dictionary entries, each given as key, type and value. handle_token must be
  // the token used in requestPath, or the portal would answer on another object.
  rc = sd_bus_message_append(call.get(), "sa{sv}", "", 2, "handle_token", "s", token.c_str(), "interactive",
                             "b", 0);
  if (rc < 0)
    return errorOf(Error::Kind::System,
                   strprintf("cannot ask the screenshot portal: %s", std::strerror(-rc)));

  BusError error;
  sd_bus_message* rawReply = nullptr;
  rc = sd_bus_call(bus.get(), call.get(), microseconds(deadline - std::chrono::steady_clock::now()),
                   error.get(), &rawReply);
  const Message reply(rawReply);
  if (rc < 0) return errorOf(Error::Kind::System, "no screenshot portal: " + error.text(rc));
  const char* handle = nullptr;
  if ((rc = sd_bus_message_read(reply.get(), "o", &handle)) < 0)
    return errorOf(Error::Kind::System,
                   strprintf("unreadable answer from the screenshot portal: %s", std::strerror(-rc)));
  // Portals older than the handle_token convention name another object.
  if (handle != requestPath && !answer.arrived) {
    requestPath = handle;
    // The new match is installed before the assignment releases the old one.
    watch = watchResponse(bus.get(), requestPath, answer, rc);
    if (rc < 0)
      return errorOf(Error::Kind::System,
                     strprintf("cannot watch the screenshot portal: %s", std::strerror(-rc)));
  }

  while (!answer.arrived) {
    rc = sd_bus_process(bus.get(), nullptr);
    if (rc < 0) return errorOf(Error::Kind::System, strprintf("session bus lost: %s", std::strerror(-rc)));
    // More messages may already be queued, so they are processed before any sleep.
    if (rc > 0) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return errorOf(Error::Kind::System, "the screenshot portal did not answer in time");
    // Sleeps for at most the time left; a signal interrupting it just leads to another round.
    rc = sd_bus_wait(bus.get(), microseconds(deadline - now));
    if (rc < 0 && rc != -EINTR)
      return errorOf(Error::Kind::System, strprintf("session bus lost: %s", std::strerror(-rc)));
  }
  if (!answer.error.empty()) return errorOf(Error::Kind::System, answer.error);
  // 1 means the user cancelled; other non-zero values are failures without a stated reason.
  if (answer.response == 1) return errorOf(Error::Kind::System, "the screenshot was refused");
  if (answer.response != 0)
    return errorOf(Error::Kind::System, "the screenshot portal could not take a picture");
  if (answer.uri.empty()) return errorOf(Error::Kind::System, "the screenshot portal named no picture");
  return answer.uri;
}

}  // namespace morvath::mfa
