#pragma once
// The digest algorithms the fixity digests use, looked up once for the
// process. OpenSSL 3 and 1.1 name them differently: this file and its .cpp
// are the only place that knows.

#include <openssl/evp.h>

namespace quillmere {

// Null when the library lacks the algorithm.
const EVP_MD* Sm3Algorithm();
const EVP_MD* Sha256Algorithm();

}  // namespace quillmere
