#pragma once

#include <curl/curl.h>

#include <memory>

namespace morvath::cyberark {

// Sets up libcurl's global state (and with it TLS) on the first call only,
// never at process start, so commands that do not talk to the vault (help,
// version) never load it. Torn down at exit, after every static object that was
// completed after the first call.
void curlGlobalInit();

// Owns one libcurl easy handle.
class CurlHandle {
 public:
  CurlHandle();
  CURL* get() const { return handle_.get(); }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  std::unique_ptr<CURL, Cleanup> handle_;
};

// Owns a list of request headers.
class CurlHeaders {
 public:
  void add(const char* line);
  curl_slist* get() const { return list_.get(); }

 private:
  struct Cleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Cleanup> list_;
};

}  // namespace morvath::cyberark
