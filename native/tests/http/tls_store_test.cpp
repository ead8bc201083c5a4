#include "http/tls_store.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace mv::http {
namespace {

TEST(TlsStore, SystemBundleIsReadOnce) {
  X509_STORE* store = system_ca_store();
  ASSERT_NE(store, nullptr);
  EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 10);
  EXPECT_EQ(system_ca_store(), store);
}

}  // namespace
}  // namespace mv::http
