/*
 * Creates libcurl handles and header lists under owners that free them.
 */
#include "cyberark/curl_handle.hpp"

#include <new>

namespace morvath::cyberark {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

void curlGlobalInit() { static CurlGlobal global; }

CurlHandle::CurlHandle() {
  curlGlobalInit();
  handle_.reset(curl_easy_init());
}

void CurlHeaders::add(const char* line) {
  curl_slist* grown = curl_slist_append(list_.get(), line);
  if (grown == nullptr) throw std::bad_alloc();
  // Append returns the same head for a non-empty list, so reset without release would free the
  // grown list.
  list_.release();
  list_.reset(grown);
}

}  // namespace morvath::cyberark
