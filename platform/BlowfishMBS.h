#pragma once
// The plug-ins' Blowfish cipher and Base64 coding. Blowfish runs in 64-bit
// cipher feedback mode (CFB-64) with an initialisation vector of eight zero
// bytes, the feedback position starting at 0 for every text: the output has
// as many bytes as the input. The key's bytes are taken as the text holds
// them (1 to 72 bytes; Blowfish's key schedule repeats a shorter key).
#include <string>

namespace fw {

struct BlowfishMBS {
    // Raises RuntimeException when the key is empty or longer than 72 bytes,
    // or when the cipher is not available.
    static std::string Encrypt(const std::string& key, const std::string& data);
    static std::string Decrypt(const std::string& key, const std::string& data);
};

// Base64 of the bytes. lineLength 0 writes one line without line breaks;
// otherwise a line ending (lineEnding, "\n" when empty) follows every
// lineLength characters of output.
std::string EncodeBase64MBS(const std::string& data, int lineLength = 0, const std::string& lineEnding = "");
// The bytes of a Base64 text; line breaks and blanks are skipped. A text that
// is not Base64 (another character, a length that is not a whole number of
// groups, misplaced padding) gives the empty text.
std::string DecodeBase64MBS(const std::string& text);

} // namespace fw
