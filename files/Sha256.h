#pragma once
// SHA-256 over OpenSSL's libcrypto, which uses the processor's SHA
// instructions where it has them: a file hashes at disk and network speed
// (Qt's own SHA-256 runs at a fraction of that).

#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

namespace kelvo {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts over with nothing hashed.
    void Reset();
    void Add(const void* bytes, std::size_t size);
    // 64 lower-case hex digits of what was added; the hash starts over.
    QString HexResult();

private:
    evp_md_ctx_st* context_;
};

// Frees the state libcrypto keeps for the calling thread. A QThread that
// hashed calls it as its last work: its wait() returns before the thread's
// own clean-up has run, so the program could end with that state neither
// freed nor reachable.
void ReleaseThreadHashState();

} // namespace kelvo
