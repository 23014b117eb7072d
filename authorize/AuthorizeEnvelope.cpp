// The keychain's envelopes: name and password alike sealed with the names'
// suffix under the names' key of the build.
#include "app/CredentialEnvelope.h"
#include "authorize/Authorize.h"

std::string Authorize::zDoEncryptCredentials(const std::string& text) {
    return CredentialEnvelope::Seal(text, CredentialEnvelope::kUserSuffix, CredentialEnvelope::UserKey());
}

std::string Authorize::zDoDecryptCredentials(const std::string& envelope) {
    return CredentialEnvelope::Open(envelope, CredentialEnvelope::UserKey());
}
