#pragma once

#include <openssl/ssl.h>

namespace mv::http {

// The system's CA certificates as one OpenSSL store, read once per process (on the
// first call, on the caller's thread) and shared by every verifying connection, so
// the I/O thread never parses the bundle. nullptr when it cannot be read; libcurl then
// reads its default bundle itself.
X509_STORE* system_ca_store();

}  // namespace mv::http
