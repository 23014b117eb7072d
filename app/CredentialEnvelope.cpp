/*
 * Seals a credential by appending the suffix, encrypting and encoding, and opens it by the reverse
 * steps.
 */
#include "app/CredentialEnvelope.h"

#include "platform/BlowfishMBS.h"

namespace CredentialEnvelope {

namespace {
constexpr size_t kSuffixBytes = 8;
} // namespace

std::string UserKey() { return VELLORAN_CREDENTIAL_USER_KEY; }

std::string PasswordKey() { return VELLORAN_CREDENTIAL_PASSWORD_KEY; }

std::string Seal(const std::string& text, const std::string& suffix, const std::string& key) {
    return fw::EncodeBase64MBS(fw::BlowfishMBS::Encrypt(key, text + suffix), 0, "");
}

std::string Open(const std::string& envelope, const std::string& key) {
    const std::string sealed = fw::DecodeBase64MBS(envelope);
    // CFB keeps the length, so this also stops the resize below from going under zero; 11 sealed
    // bytes leave 3 of text.
    if (sealed.size() < kSuffixBytes) return {};
    std::string text = fw::BlowfishMBS::Decrypt(key, sealed);
    text.resize(text.size() - kSuffixBytes);
    return text;
}

} // namespace CredentialEnvelope
