#include "http/tls_store.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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

// Never destroyed: the store lives as long as the process, and a read still under way at
// exit must not meet a destroyed state.
struct Reading {
  std::mutex mutex;
  std::condition_variable read;
  bool started = false;
  bool done = false;
  X509_STORE* store = nullptr;
};

Reading& reading() {
  static Reading* state = new Reading;
  return *state;
}

}  // namespace

void start_reading_system_ca_store() {
  Reading& r = reading();
  {
    std::lock_guard lock(r.mutex);
    if (r.started) return;
    r.started = true;
  }
  std::thread([&r] {
    pthread_setname_np(pthread_self(), "ca-store");
    X509_STORE* store = load();
    // Free this thread's OpenSSL state before saying the store is read: once told, the
    // process may end before the thread's own exit would free it.
    OPENSSL_thread_stop();
    {
      std::lock_guard lock(r.mutex);
      r.store = store;
      r.done = true;
    }
    r.read.notify_all();
  }).detach();
}

X509_STORE* system_ca_store() {
  start_reading_system_ca_store();
  Reading& r = reading();
  std::unique_lock lock(r.mutex);
  r.read.wait(lock, [&r] { return r.done; });
  return r.store;
}

}  // namespace mv::http
