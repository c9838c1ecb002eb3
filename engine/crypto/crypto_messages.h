#pragma once
// The cipher library's own messages. Its exceptions carry these English texts; the
// printf-style ones are expanded with CryptoFormat.
#include <string>

namespace vel {

namespace crypto_messages {
inline constexpr const char* kTitleCopy = "copy Input to Output";
inline constexpr const char* kTitleHex = "Hexadecimal";
inline constexpr const char* kTitleHexLower = "Hexadecimal lowercase";
inline constexpr const char* kTitleMime64 = "MIME Base 64";
inline constexpr const char* kTitleUU = "UU Coding";
inline constexpr const char* kTitleXX = "XX Coding";
// ECipherException code 2; class name, 0, key limit.
inline constexpr const char* kKeyLengthInvalid =
    "Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes";
// ECipherException code 3; class name.
inline constexpr const char* kNotInitialized =
    "%s is not initialized call Init() or InitKey() before.";
inline constexpr const char* kCircularProtection =
    "Circular Protection detected, Protection Object is invalid.";
inline constexpr const char* kFormatNotExists = "String Format \"%d\" not exists.";
inline constexpr const char* kInvalidFormat = "Input is not an valid %s Format.";
inline constexpr const char* kCannotConvert = "Input can not be convert to %s Format.";
// ECipherException code 4: a whole-block mode given a length with a partial block; class
// name, mode, block length, length. Codebook would leave the tail undecryptable and the
// authentication modes would ignore it, so such lengths are refused.
inline constexpr const char* kPartialBlock =
    "%s: block mode %d codes whole %d-byte blocks only, %d bytes given.";
// ECipherException code 5: a page cipher asked for an algorithm code it does not know.
inline constexpr const char* kUnknownAlgorithm = "Unknown encryption algorithm code %d.";
// EProtection: a hash asked to encrypt or decrypt. Its keystream has no key, so the
// output would only look encrypted.
inline constexpr const char* kHashCannotEncrypt =
    "%s is a hash and has no key; it cannot encrypt or decrypt.";
}  // namespace crypto_messages

// printf-style expansion of the messages above.
std::string CryptoFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vel
