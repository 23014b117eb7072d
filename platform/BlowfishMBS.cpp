/*
 * Encrypts and decrypts with Blowfish and codes Base64, calling OpenSSL through function pointers
 * bound at run time. Encrypt and Decrypt both go through cfb, which checks the key, takes the
 * shared cipher from blowfishCfb and runs a fresh context for each text. The pointer table and the
 * cipher are local statics built on first use, and building the cipher fetches the table first.
 * The Base64 functions need the table alone, so they work even when the legacy provider is absent.
 */
#include "platform/BlowfishMBS.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <type_traits>

#include "platform/Exceptions.h"

namespace fw {

namespace {

// libcrypto is opened on the first use, not linked: a program that never
// opens credentials (the engine) keeps its megabytes out of memory. The
// declarations come from OpenSSL's headers; the calls go through these.
struct Crypto {
    // Each pointer takes its type from the header's declaration, so calls are type-checked;
    // decltype doesn't evaluate its operand and so creates no link-time reference.
    decltype(&::OSSL_LIB_CTX_new) OSSL_LIB_CTX_new = nullptr;
    decltype(&::OSSL_LIB_CTX_free) OSSL_LIB_CTX_free = nullptr;
    decltype(&::OSSL_PROVIDER_load) OSSL_PROVIDER_load = nullptr;
    decltype(&::OSSL_PROVIDER_unload) OSSL_PROVIDER_unload = nullptr;
    decltype(&::EVP_CIPHER_fetch) EVP_CIPHER_fetch = nullptr;
    decltype(&::EVP_CIPHER_free) EVP_CIPHER_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_set_key_length) EVP_CIPHER_CTX_set_key_length = nullptr;
    decltype(&::EVP_CipherInit_ex2) EVP_CipherInit_ex2 = nullptr;
    decltype(&::EVP_CipherUpdate) EVP_CipherUpdate = nullptr;
    decltype(&::EVP_CipherFinal_ex) EVP_CipherFinal_ex = nullptr;
    decltype(&::EVP_EncodeBlock) EVP_EncodeBlock = nullptr;
    decltype(&::EVP_DecodeBlock) EVP_DecodeBlock = nullptr;
    bool complete = false;

    Crypto() {
        // Never closed: OpenSSL keeps state of its own until the process ends.
        void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        // complete stays false here, and crypto() then raises before a null pointer could be
        // called.
        if (!lib) return;
        bool all = true;
        // A single missing symbol turns all to false for good. decltype(fn) is a reference type,
        // which the cast to a pointer type has to shed.
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            all = all && fn;
        };
        bind(OSSL_LIB_CTX_new, "OSSL_LIB_CTX_new");
        bind(OSSL_LIB_CTX_free, "OSSL_LIB_CTX_free");
        bind(OSSL_PROVIDER_load, "OSSL_PROVIDER_load");
        bind(OSSL_PROVIDER_unload, "OSSL_PROVIDER_unload");
        bind(EVP_CIPHER_fetch, "EVP_CIPHER_fetch");
        bind(EVP_CIPHER_free, "EVP_CIPHER_free");
        bind(EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new");
        bind(EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free");
        bind(EVP_CIPHER_CTX_set_key_length, "EVP_CIPHER_CTX_set_key_length");
        bind(EVP_CipherInit_ex2, "EVP_CipherInit_ex2");
        bind(EVP_CipherUpdate, "EVP_CipherUpdate");
        bind(EVP_CipherFinal_ex, "EVP_CipherFinal_ex");
        bind(EVP_EncodeBlock, "EVP_EncodeBlock");
        bind(EVP_DecodeBlock, "EVP_DecodeBlock");
        complete = all;
    }
};

// The load is tried once per process: the constructor doesn't throw, so a failed table is kept and
// each later call raises again.
const Crypto& crypto() {
    static const Crypto c;
    if (!c.complete) throw RuntimeException("OpenSSL's libcrypto.so.3 could not be loaded");
    return c;
}

// Blowfish lives in OpenSSL's legacy provider. It is loaded into a library
// context of our own, so that the rest of the program (libcurl's TLS, say)
// keeps the default context exactly as it was.
class LegacyBlowfish {
public:
    // Each step needs the one before it. A failure leaves cipher_ null, which blowfishCfb turns
    // into an exception.
    LegacyBlowfish() {
        ctx_ = c_.OSSL_LIB_CTX_new();
        if (!ctx_) return;
        legacy_ = c_.OSSL_PROVIDER_load(ctx_, "legacy");
        if (legacy_) cipher_ = c_.EVP_CIPHER_fetch(ctx_, "BF-CFB", nullptr);
    }
    // Released in reverse order of creation: the cipher comes from the provider, and the provider
    // lives in the context.
    ~LegacyBlowfish() {
        c_.EVP_CIPHER_free(cipher_);
        if (legacy_) c_.OSSL_PROVIDER_unload(legacy_);
        c_.OSSL_LIB_CTX_free(ctx_);
    }
    LegacyBlowfish(const LegacyBlowfish&) = delete;
    LegacyBlowfish& operator=(const LegacyBlowfish&) = delete;

    const EVP_CIPHER* cipher() const { return cipher_; }

private:
    // Initialised before the constructor's body runs, which already calls through it.
    const Crypto& c_ = crypto();
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
};

const EVP_CIPHER* blowfishCfb() {
    static LegacyBlowfish bf;
    if (!bf.cipher()) throw RuntimeException("Blowfish is not available: OpenSSL's legacy provider did not load");
    return bf.cipher();
}

// Blowfish's key schedule reads at most 18 words of key.
constexpr size_t kMaxKeyBytes = 72;

// Serves both directions. The mode needs no padding and carries no check value, so decrypting with
// a wrong key gives different bytes, not an error.
std::string cfb(const std::string& key, const std::string& data, bool encrypt) {
    if (key.empty() || key.size() > kMaxKeyBytes)
        throw RuntimeException("a Blowfish key holds 1 to 72 bytes, not " + std::to_string(key.size()));
    const EVP_CIPHER* cipher = blowfishCfb();
    const Crypto& c = crypto();
    // The deleter frees the context on the throwing paths below as well.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(c.EVP_CIPHER_CTX_free)> ctx(c.EVP_CIPHER_CTX_new(),
                                                                         c.EVP_CIPHER_CTX_free);
    const unsigned char iv[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int enc = encrypt ? 1 : 0;
    // The key length is set before the key: Blowfish keys vary in length.
    if (!ctx || c.EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, enc, nullptr) != 1 ||
        c.EVP_CIPHER_CTX_set_key_length(ctx.get(), int(key.size())) != 1 ||
        c.EVP_CipherInit_ex2(ctx.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv, enc,
                           nullptr) != 1)
        throw RuntimeException("Blowfish: the cipher could not be set up");
    // Leaves one 8-byte block of spare room for the cipher calls; the resize below cuts it off.
    // Five bytes of data get a buffer of 13 and come out as 5.
    std::string out(data.size() + 8, '\0');
    int n = 0, last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Empty data skips the update, leaving n at 0. The final call writes behind whatever the
    // update produced.
    if ((!data.empty() && c.EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(data.data()),
                                             int(data.size())) != 1) ||
        c.EVP_CipherFinal_ex(ctx.get(), o + n, &last) != 1)
        throw RuntimeException("Blowfish: the cipher failed");
    out.resize(size_t(n + last));
    return out;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::string BlowfishMBS::Encrypt(const std::string& key, const std::string& data) { return cfb(key, data, true); }

std::string BlowfishMBS::Decrypt(const std::string& key, const std::string& data) { return cfb(key, data, false); }

std::string EncodeBase64MBS(const std::string& data, int lineLength, const std::string& lineEnding) {
    // Four characters for every started group of three bytes, plus the terminating zero that
    // EVP_EncodeBlock writes. Five bytes need 4 * 2 + 1 = 9, and the resize drops the zero.
    std::string encoded(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = crypto().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    encoded.resize(size_t(n < 0 ? 0 : n));
    if (lineLength <= 0) return encoded;
    const std::string end = lineEnding.empty() ? "\n" : lineEnding;
    std::string out;
    // A shorter last line gets its ending too: 8 characters at lineLength 6 become lines of 6 and
    // 2. Empty data gives no line at all.
    for (size_t at = 0; at < encoded.size(); at += size_t(lineLength)) out += encoded.substr(at, size_t(lineLength)) + end;
    return out;
}

// Checks the whole text before decoding it. Bad input and an empty text both return "", so a
// caller can't tell them apart by the result.
std::string DecodeBase64MBS(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return {};
    // Padding only at the very end, at most two characters of it.
    size_t pad = 0;
    while (pad < clean.size() && pad < 3 && clean[clean.size() - 1 - pad] == '=') ++pad;
    // The count runs up to 3 so that too much padding can be told from the two characters allowed.
    if (pad > 2) return {};
    // An "=" before the trailing padding fails here: "QQ=A" has pad 0, and its third character is
    // refused.
    for (size_t i = 0; i + pad < clean.size(); ++i)
        if (!isBase64Char(clean[i])) return {};
    // An empty or all-blank text ends here, without loading libcrypto.
    if (clean.empty()) return {};
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = crypto().EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    // For "QUI=" n is 3 and pad is 1, which leaves the two bytes "AB".
    if (n < 0 || size_t(n) < pad) return {};
    out.resize(size_t(n) - pad); // EVP_DecodeBlock counts the padding as zero bytes
    return out;
}

} // namespace fw
