/*
 * Wraps one libcrypto digest context, made with the object and freed with it, as a running SHA-256
 * that is fed in pieces and read as hex.
 */
#include "files/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>

namespace kelvo {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::bad_alloc();
    Reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::Reset() { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }

void Sha256::Add(const void* bytes, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(context_, bytes, size);
}

QString Sha256::HexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    // A finalised context takes no more bytes until it is initialised again.
    Reset();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

void ReleaseThreadHashState() { OPENSSL_thread_stop(); }

} // namespace kelvo
