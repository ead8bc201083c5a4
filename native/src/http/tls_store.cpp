#include "http/tls_store.h"

#include <curl/curl.h>
#include <openssl/x509.h>

#include <pthread.h>

#include <future>
#include <string>

#include "http/curl_handles.h"

namespace mv::http {
namespace {

std::string default_ca_file() {
  ensure_curl_global_init();
  std::string path = "/etc/ssl/certs/ca-certificates.crt";
  CurlEasy probe(curl_easy_init());
  char* info = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &info) == CURLE_OK && info && *info) path = info;
  return path;
}

X509_STORE* load() {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  if (X509_STORE_load_file(store, default_ca_file().c_str()) != 1) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;  // kept for the life of the process
}

std::shared_future<X509_STORE*>& reading() {
  static std::shared_future<X509_STORE*> store = std::async(std::launch::async, [] {
                                                   pthread_setname_np(pthread_self(), "ca-store");
                                                   return load();
                                                 }).share();
  return store;
}

}  // namespace

void start_reading_system_ca_store() { reading(); }

X509_STORE* system_ca_store() { return reading().get(); }

}  // namespace mv::http
