#include "http/tls_store.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <thread>
#include <vector>

namespace mv::http {
namespace {

TEST(TlsStore, SystemBundleIsReadOnceWhoeverAsksFirst) {
  // Callers that come while the read is under way wait for it and share its store.
  start_reading_system_ca_store();
  std::vector<X509_STORE*> seen(4, nullptr);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&seen, i] { seen[i] = system_ca_store(); });
  for (auto& caller : callers) caller.join();
  X509_STORE* store = system_ca_store();
  ASSERT_NE(store, nullptr);
  EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 10);
  for (X509_STORE* one : seen) EXPECT_EQ(one, store);
  start_reading_system_ca_store();
  EXPECT_EQ(system_ca_store(), store);
}

}  // namespace
}  // namespace mv::http
