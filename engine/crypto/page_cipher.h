#pragma once
// Page encryption for the database engine: codes the data part of a page (or the 256-byte
// check block) in place, by encryption algorithm code and password.
//
//   code  name            cipher             key hash          key bytes
//   0     "Rijndael_128"  TCipher_Rijndael   THash_RipeMD128   16
//   1     "Rijndael_256"  TCipher_Rijndael   THash_RipeMD256   32
//   2     "DES_Single"    TCipher_1DES       THash_RipeMD128   8
//   3     "DES_Triple"    TCipher_3TDES      THash_RipeMD128   16 (third DES key zero)
//   4     "Blowfish"      TCipher_Blowfish   THash_RipeMD256   32
//   5     "Twofish_128"   TCipher_Twofish    THash_RipeMD128   16
//   6     "Twofish_256"   TCipher_Twofish    THash_RipeMD256   32
//   7     "Square"        TCipher_Square     THash_RipeMD128   16
//
// The key is the digest of the password bytes (no salt, no iterations) cut to the
// cipher's key limit; every buffer is coded in mode bmXorFeedback from the same fixed
// vector (one block of kScrubVectorByte, see cipher.h), so each page is independent and
// decrypts with the password alone. These bytes are the stored format of encrypted
// databases.
//
// The password is given as CP874 bytes (the user interface converts its UTF-8 text with
// platform/text's codec), so a Thai password gives the same key on every machine.
//
// The keyed schedule is cached per (code, password), so a page costs only its coding,
// not a hash and a key set-up; the result is byte for byte what a freshly keyed cipher
// gives. The functions are safe to call from several threads.
#include <cstdint>
#include <string_view>

#include "engine/crypto/cipher.h"

namespace vel {

inline constexpr int kEncryptionAlgorithmCount = 8;

// The cipher class and key hash class of an algorithm code; false for an unknown code.
bool PageCipherClasses(int algorithm, const TCipherClass** cipher_class,
                       const THashClass** hash_class);

// Encrypt or decrypt size bytes at buffer in place. Raise ECipherException (code 5) for an
// algorithm code outside 0..7 and leave the buffer unchanged; a failure is never a
// silent pass-through, so a page is never stored plain while marked encrypted.
void EncryptPageBuffer(int algorithm, void* buffer, int32_t size, std::string_view password_cp874);
void DecryptPageBuffer(int algorithm, void* buffer, int32_t size, std::string_view password_cp874);

// Forgets (and wipes) every cached key schedule, e.g. when a database closes.
void ClearPageCipherCache();

}  // namespace vel
