#include "Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <new>

namespace dorvane {

// Fetched once per process: an implicit fetch on every init costs a lookup
// in OpenSSL's provider tables. Never freed; it lives as long as the process.
static const EVP_MD* sha256Algorithm() {
    static const EVP_MD* algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return algorithm;
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::bad_alloc();
    reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::reset() {
    // Only allocation failure can make these fail, and nothing useful can go
    // on without a digest.
    if (EVP_DigestInit_ex2(context_, sha256Algorithm(), nullptr) != 1) std::abort();
}

void Sha256::update(const void* data, std::size_t size) {
    if (size != 0 && EVP_DigestUpdate(context_, data, size) != 1) std::abort();
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size()) std::abort();
    return digest;
}

Sha256Digest Sha256::of(const void* data, std::size_t size) {
    thread_local Sha256 digest;
    digest.reset();
    digest.update(data, size);
    return digest.finish();
}

}  // namespace dorvane
