#pragma once
// SHA-256 (FIPS 180-4) with incremental updates, on OpenSSL's EVP interface.
#include <array>
#include <cstddef>
#include <cstdint>

#include "Bytes.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace dorvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

inline Bytes toBytes(const Sha256Digest& digest) { return Bytes(digest.begin(), digest.end()); }

// One digest in progress. Owns its OpenSSL context, which reset() reuses for
// the next digest, so a long-lived object allocates nothing per digest. Not
// shareable between threads; one object per thread and purpose.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts a new digest, dropping whatever was added before.
    void reset();
    void update(const void* data, std::size_t size);
    // Finishes the digest; reset() must come before the next update().
    Sha256Digest finish();

    static Sha256Digest of(const void* data, std::size_t size);

private:
    EVP_MD_CTX* context_;
};

}  // namespace dorvane
