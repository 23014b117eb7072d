#pragma once
// The stored form of an administrator's name or password: the text with a
// fixed suffix of 8 letters, enciphered with Blowfish (CFB-64, zero
// initialisation vector) under a key of the build, in Base64 on one line. The
// preferences file and the keychain both keep credentials this way.
#include <string>

namespace CredentialEnvelope {

inline constexpr const char* kUserSuffix = "pwkmzqla";
inline constexpr const char* kPasswordSuffix = "tnbvyrxe";

// The two keys, settings of the build: 16 characters for names, 14 for
// passwords.
std::string UserKey();
std::string PasswordKey();

// The envelope of text followed by suffix, under key.
std::string Seal(const std::string& text, const std::string& suffix, const std::string& key);
// The text an envelope holds, its last 8 bytes (the suffix) dropped. A text
// that is not Base64, or holds fewer than 8 bytes, opens to the empty text.
std::string Open(const std::string& envelope, const std::string& key);

} // namespace CredentialEnvelope
