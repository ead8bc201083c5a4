#pragma once

#include <openssl/ssl.h>

namespace mv::http {

// The system's CA certificates as one OpenSSL store, read once per process on a thread of
// its own and shared by every verifying connection, so the I/O thread never parses the
// bundle.
//
// Starts reading the store (once; later calls do nothing). The program calls it when its
// window has loaded: read beside GTK's own start, it held that start back.
void start_reading_system_ca_store();

// The store, waiting for its read (started here if nothing started it). nullptr when it
// cannot be read; libcurl then reads its default bundle itself.
X509_STORE* system_ca_store();

}  // namespace mv::http
