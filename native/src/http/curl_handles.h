#pragma once

#include <curl/curl.h>

#include <memory>

namespace mv::http {

// One owner per libcurl handle kind.
struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct CurlShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlMimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// A header list that grows by appending; a failed append keeps what was there.
class CurlSlist {
 public:
  bool append(const char* line) {
    curl_slist* next = curl_slist_append(list_.get(), line);
    if (!next) return false;
    list_.release();
    list_.reset(next);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

// libcurl's process-wide set-up, done once before the first handle is made.
void ensure_curl_global_init();

}  // namespace mv::http
