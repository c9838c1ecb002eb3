#pragma once
// TCipher: the base class of the block ciphers. It owns the working areas of one keyed
// cipher, turns a password into a key through a hash class, runs eight modes of operation
// over buffers of any length, and acts as a coder (TProtection) on streams, files and
// strings.
//
// Working areas (allocated at construction with the class's dimensions, never resized):
//   StartVector   block  the block the feedback starts from (vector of the last key set-up)
//   FeedbackBlock block  the running feedback F; one call continues where the last ended
//   WorkBlock     block  scratch for tails and byte modes; the saved F after RestartFeedback
//   KeySchedule   ScheduleLength bytes of the class's subkeys
//
// Key set-up protocol (Init): StartKeySetup clears the ready bit, scrubs the four areas
// and limits the key length; the class builds its schedule (BuildKeySchedule);
// FinishKeySetup copies the vector into StartVector (or, with none, encrypts the scrub
// pattern left there), copies StartVector into F and sets the ready bit.
//
// Scrub fills the areas in three passes: 0xAA everywhere, then 0x55, then kScrubVectorByte
// in StartVector and FeedbackBlock and zero in WorkBlock and KeySchedule. kScrubVectorByte
// is part of the stored format: a key set-up given StartVector itself as its vector (as
// page encryption does) starts every buffer from a block of that byte, so encrypted
// databases depend on it and it must never change.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/hash.h"
#include "engine/crypto/protection.h"

namespace vel {

enum TBlockMode : uint8_t {
  bmXorFeedback = 0,     // out := E(in xor F); F := F xor out
  bmCbc = 1,             // out := E(in xor F); F := out
  bmByteCfb = 2,         // cipher feedback, one byte per step
  bmByteOfb = 3,         // output feedback, one byte per step
  bmCodebook = 4,        // each block on its own; whole blocks only
  bmXorFeedbackMac = 5,  // authentication variant of mode 0; whole blocks only
  bmCbcMac = 6,          // authentication variant of mode 1; whole blocks only
  bmByteCfbMac = 7,      // authentication variant of mode 2
};

inline constexpr uint8_t kScrubFirstByte = 0xAA;
inline constexpr uint8_t kScrubSecondByte = 0x55;
// The fixed initialisation vector byte of page encryption (see above). Frozen.
inline constexpr uint8_t kScrubVectorByte = 0xFF;

class ECipherException : public std::runtime_error {
 public:
  // 2: key longer than allowed (StrictKeyLength); 3: used before a key set-up;
  // 4: partial block in a whole-block mode; 5: unknown algorithm code.
  ECipherException(int32_t failure_code, const std::string& message)
      : std::runtime_error(message), failure_code_(failure_code) {}
  int32_t FailureCode() const { return failure_code_; }

 private:
  int32_t failure_code_;
};

// Process-wide option: refuse keys longer than the key limit instead of cutting them.
// False at start; the program never sets it.
extern bool StrictKeyLength;

class TCipher;

struct TCipherDimensions {
  int32_t block_length;
  int32_t key_limit;
  int32_t schedule_length;
};

// A cipher class: its name, dimensions, self-test block and a factory.
struct TCipherClass {
  const char* name;  // "TCipher_Rijndael"
  TCipherDimensions dimensions;
  const uint8_t* known_answer;
  // A new object made as Create(password, next coder) does.
  TCipher* (*create)(const std::string& password, TProtection* next_coder);
};

// The factory of a cipher class C, for its TCipherClass.
template <class C>
TCipher* NewCipherOf(const std::string& password, TProtection* next_coder) {
  return new C(password, next_coder);
}

class TCipher : public TProtection {
 public:
  static constexpr int kReadyBit = 1;

  const char* ClassName() const override { return ClassInfo().name; }
  const TCipherClass& ClassInfo() const { return *class_; }

  // Keys the object from password (its bytes, no terminator) through the keying hash; the
  // key is the digest cut to the key limit. vector points to BlockLength bytes or is null.
  void InitKey(std::string_view password, const void* vector);
  // The key set-up from key_length bytes of key (the protocol above).
  void Init(const void* key, int32_t key_length, const void* vector);

  // Code length bytes from source to destination (the same area or apart) in the current
  // mode, continuing the feedback. Raise ECipherException 3 before a key set-up and 4 for a
  // partial block in modes 4 to 6 (before touching anything).
  void EncryptBuffer(const void* source, void* destination, int32_t length);
  void DecryptBuffer(const void* source, void* destination, int32_t length);
  // The names the database engine uses for the same calls.
  void EncodeBuffer(const void* source, void* destination, int32_t length) {
    EncryptBuffer(source, destination, length);
  }
  void DecodeBuffer(const void* source, void* destination, int32_t length) {
    DecryptBuffer(source, destination, length);
  }

  // Selects the keying hash class for the next InitKey (null: THash_RipeMD256); a change
  // releases the current hash object.
  void UseHashClass(const THashClass* hash_class);
  void SetHashClass(const THashClass* hash_class) { UseHashClass(hash_class); }
  const THashClass& KeyHashClass() const { return *key_hash_class_; }
  // The keying hash object, made on first use.
  THash& KeyHash();
  static const THashClass& DefaultHashClass() { return THash_RipeMD256::Class(); }

  TBlockMode BlockMode() const { return block_mode_; }
  void SetBlockMode(TBlockMode mode) { block_mode_ = mode; }

  bool HasStateBit(int index) const { return (state_bits_ >> index) & 1u; }
  virtual void SetStateBit(int index, bool on);

  // Starts the feedback again from StartVector (saving the old F in WorkBlock).
  virtual void RestartFeedback();
  // Clears the state bits and overwrites the four areas (see above).
  virtual void Scrub();

  int32_t BlockLength() const { return dims_.block_length; }
  int32_t KeyLimit() const { return dims_.key_limit; }
  int32_t ScheduleLength() const { return dims_.schedule_length; }
  uint8_t* StartVector() { return start_vector_; }
  uint8_t* FeedbackBlock() { return feedback_; }
  uint8_t* WorkBlock() { return work_; }
  const uint8_t* KeySchedule() const { return schedule_; }

  // One block in place.
  virtual void EncryptBlock(uint8_t* block) = 0;
  virtual void DecryptBlock(uint8_t* block) = 0;

  void StartPass(TCoderAction action) override;
  void FinishPass(TCoderAction action) override;
  void ProcessChunk(uint8_t* data, int32_t size, TCoderAction action) override;

 protected:
  // Allocates and scrubs the areas for the class; the leaf constructor keys the object
  // with InitKey when it was given a password.
  TCipher(const TCipherClass& cipher_class, TProtection* next_coder);
  ~TCipher() override;

  // Step 1 of the protocol; answers the key length to use.
  int32_t StartKeySetup(int32_t key_length);
  // Step 2: the class's subkeys from key_length bytes of key (already limited).
  virtual void BuildKeySchedule(const uint8_t* key, int32_t key_length) = 0;
  // Step 3.
  void FinishKeySetup(const void* vector);

  // Several whole blocks in place; ciphers with a faster multi-block path override them.
  virtual void EncryptBlocks(uint8_t* data, int32_t count);
  virtual void DecryptBlocks(uint8_t* data, int32_t count);
  // Mode 0 over count whole blocks, F updated; overridable for speed.
  virtual void XorFeedbackEncryptBlocks(const uint8_t* source, uint8_t* destination, int32_t count);

  uint8_t* MutableKeySchedule() { return schedule_; }

 private:
  void CheckReady() const;
  void CheckWholeBlocks(int32_t length) const;
  void EncryptTail(const uint8_t* source, uint8_t* destination, int32_t n);
  void ShiftFeedback(uint8_t last);
  void CodeBuffer(const uint8_t* source, uint8_t* destination, int32_t length, bool encrypt,
                  bool allow_partial);

  const TCipherClass* class_;
  TCipherDimensions dims_;
  TBlockMode block_mode_ = bmXorFeedback;
  THash* key_hash_ = nullptr;  // one counted reference while held
  const THashClass* key_hash_class_;
  uint32_t state_bits_ = 0;
  std::unique_ptr<uint8_t[]> areas_;
  uint8_t* start_vector_;
  uint8_t* feedback_;
  uint8_t* work_;
  uint8_t* schedule_;
};

template <class T>
ProtectionPtr<T> MakeCipher(const std::string& password = {}, TProtection* next_coder = nullptr) {
  return ProtectionPtr<T>(new T(password, next_coder));
}
// Create by class description.
ProtectionPtr<TCipher> CreateCipher(const TCipherClass& cipher_class,
                                    const std::string& password = {},
                                    TProtection* next_coder = nullptr);

// The process-wide cipher class list: entry text "name=description", the class as the
// entry's object. TCipher_Rijndael is registered before the first use.
struct CipherClassEntry {
  std::string text;
  const TCipherClass* cipher_class;
};
// Registers or re-registers a class; an empty name is taken from the class name (a
// leading "T" and everything up to the first "_" dropped). False only for a null class.
bool RegisterCipherClass(const TCipherClass* cipher_class, const std::string& name,
                         const std::string& description);
std::vector<CipherClassEntry> CipherClassList();

}  // namespace vel
