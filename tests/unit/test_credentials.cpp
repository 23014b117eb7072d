// Blowfish, Base64 and the credential envelopes. The known answers come from
// OpenSSL's command line:
//   printf '%b' TEXT | openssl enc -bf-cfb -provider legacy -provider default
//       -K KEYHEX -iv 0000000000000000 | xxd -p
#include <gtest/gtest.h>

#include <string>

#include "app/CredentialEnvelope.h"
#include "platform/BlowfishMBS.h"
#include "platform/Exceptions.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

const std::string kKey0to15 = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

} // namespace

TEST(Blowfish, MatchesOpenSslCfb64WithAZeroIv) {
    struct Case {
        std::string key, text, cipherHex;
    };
    const Case cases[] = {
        {kKey0to15, "", ""},
        {kKey0to15, "admin", "d8f19f24b1"},
        // Longer than one block; the stream continues where "admin" left off.
        {kKey0to15, "adminpwkmzqla", "d8f19f24b1980c9b20e2b5a93f"},
        {kKey0to15, std::string("The quick brown fox jumps") + bytes({0, 0xff, 0x80}),
         "edfd976dae9d12930b7add10fefbc5511d4d5def15926a3fbf55b28d"},
        {"abababababababab", "secret passwordtnbvyrxe", "ef70281cbd801541ce0691d5a55f17e8636db8b32ea33b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string sealed = fw::BlowfishMBS::Encrypt(c.key, c.text);
        EXPECT_EQ(hex(sealed), c.cipherHex);
        EXPECT_EQ(fw::BlowfishMBS::Decrypt(c.key, sealed), c.text);
    }
}

TEST(Blowfish, AFourteenByteKeyIsUsedAtItsOwnLength) {
    // Blowfish repeats a short key through its schedule, so the 14-byte key
    // "ab" x 7 is the 16-byte key "ab" x 8: the command line's answer for the
    // latter is the answer for the former.
    const std::string text = "secret passwordtnbvyrxe";
    EXPECT_EQ(hex(fw::BlowfishMBS::Encrypt("ababababababab", text)), "ef70281cbd801541ce0691d5a55f17e8636db8b32ea33b");
    // Padded with zeros to 16 bytes (what the command line does with a short
    // -K) it would be another key altogether.
    EXPECT_NE(hex(fw::BlowfishMBS::Encrypt("ababababababab", text)), "2bc7f1d29db0cc1a61e788102e5c853cc70d231ae4614f");
    EXPECT_EQ(hex(fw::BlowfishMBS::Encrypt(std::string("ababababababab") + bytes({0, 0}), text)),
              "2bc7f1d29db0cc1a61e788102e5c853cc70d231ae4614f");
}

TEST(Blowfish, RefusesKeysItCannotUse) {
    EXPECT_THROW(fw::BlowfishMBS::Encrypt("", "x"), fw::RuntimeException);
    EXPECT_THROW(fw::BlowfishMBS::Encrypt(std::string(73, 'k'), "x"), fw::RuntimeException);
    EXPECT_NO_THROW(fw::BlowfishMBS::Encrypt(std::string(72, 'k'), "x"));
}

TEST(Base64, EncodesOnOneLineAndDecodesOnlyBase64) {
    EXPECT_EQ(fw::EncodeBase64MBS(fw::BlowfishMBS::Encrypt(kKey0to15, "adminpwkmzqla"), 0, ""), "2PGfJLGYDJsg4rWpPw==");
    EXPECT_EQ(fw::EncodeBase64MBS(""), "");
    EXPECT_EQ(fw::EncodeBase64MBS("abcdefgh", 4, "\r"), "YWJj\rZGVm\rZ2g=\r");
    for (const std::string& text : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                    bytes({0, 0xff, 0x10, 0x80, 0x7f})})
        EXPECT_EQ(fw::DecodeBase64MBS(fw::EncodeBase64MBS(text)), text);
    EXPECT_EQ(fw::DecodeBase64MBS("YWJj\r\nZGVm\nZ2g="), "abcdefgh");
    // Not Base64: the empty text.
    for (const char* bad : {"*", "abc", "ab=c", "a===", "YWJj!", "Zg=\xc3\xa9", "===="})
        EXPECT_EQ(fw::DecodeBase64MBS(bad), "") << bad;
}

TEST(CredentialEnvelope, BuildKeysHaveTheirLengths) {
    EXPECT_EQ(CredentialEnvelope::UserKey().size(), 16u);
    EXPECT_EQ(CredentialEnvelope::PasswordKey().size(), 14u);
}

TEST(CredentialEnvelope, SealsDeterministicallyAndOpensExactly) {
    using namespace CredentialEnvelope;
    const std::string texts[] = {"", "admin", "pässwörd with blanks", bytes({0, 1, 2, 0xff}), std::string(100, 'x')};
    for (const auto& text : texts) {
        const std::string sealed = Seal(text, kPasswordSuffix, PasswordKey());
        EXPECT_EQ(sealed, Seal(text, kPasswordSuffix, PasswordKey()));
        EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(fw::DecodeBase64MBS(sealed).size(), text.size() + 8);
        EXPECT_EQ(Open(sealed, PasswordKey()), text);
    }
    // Suffix and key differ: equal texts give different envelopes.
    EXPECT_NE(Seal("same", kUserSuffix, UserKey()), Seal("same", kPasswordSuffix, PasswordKey()));
    // Against the known answer: the name's suffix under a known key.
    EXPECT_EQ(Seal("admin", kUserSuffix, kKey0to15), "2PGfJLGYDJsg4rWpPw==");
}

TEST(CredentialEnvelope, DamagedTextsOpenToTheEmptyText) {
    using namespace CredentialEnvelope;
    // Not Base64, and Base64 of fewer than the suffix's 8 bytes.
    for (const std::string& bad : {std::string("*"), std::string("not base64!"), std::string(), std::string("YWJj"),
                                   fw::EncodeBase64MBS("1234567")})
        EXPECT_EQ(Open(bad, UserKey()), "") << bad;
    // Exactly the suffix's length opens to the empty text; other keys open to
    // something nobody holds, never a failure.
    EXPECT_EQ(Open(fw::EncodeBase64MBS("12345678"), UserKey()).size(), 0u);
    EXPECT_NE(Open(Seal("admin", kUserSuffix, UserKey()), PasswordKey()), "admin");
}
