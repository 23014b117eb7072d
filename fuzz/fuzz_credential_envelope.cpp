// Stored credentials: any text opens without fault under either key, and a
// sealed text opens to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/CredentialEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string user = CredentialEnvelope::Open(text, CredentialEnvelope::UserKey());
    CredentialEnvelope::Open(text, CredentialEnvelope::PasswordKey());
    const std::string sealed =
        CredentialEnvelope::Seal(user, CredentialEnvelope::kUserSuffix, CredentialEnvelope::UserKey());
    if (CredentialEnvelope::Open(sealed, CredentialEnvelope::UserKey()) != user) std::abort();
    return 0;
}
