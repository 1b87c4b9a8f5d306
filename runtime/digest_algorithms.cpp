#include "runtime/digest_algorithms.h"

#include <openssl/opensslv.h>

namespace quillmere {

namespace {

#if OPENSSL_VERSION_NUMBER >= 0x30000000L
// Fetched once and kept: an algorithm passed to each init as EVP_sm3() is
// looked up in OpenSSL 3's shared method store every time, by every worker.
const EVP_MD* Fetched(const char* name) { return EVP_MD_fetch(nullptr, name, nullptr); }
const EVP_MD* FindSm3() { return Fetched("SM3"); }
const EVP_MD* FindSha256() { return Fetched("SHA256"); }
#else
// OpenSSL 1.1 hands out static method tables with no lookup to save.
const EVP_MD* FindSm3() { return EVP_sm3(); }
const EVP_MD* FindSha256() { return EVP_sha256(); }
#endif

}  // namespace

const EVP_MD* Sm3Algorithm() {
    static const EVP_MD* const kSm3 = FindSm3();
    return kSm3;
}

const EVP_MD* Sha256Algorithm() {
    static const EVP_MD* const kSha256 = FindSha256();
    return kSha256;
}

}  // namespace quillmere
