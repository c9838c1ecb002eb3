/*
 * Runs a block cipher over buffers and coder passes, with the derived class supplying the subkeys
 * and the single-block transforms. A password goes through the keying hash into Init, which scrubs
 * the areas, builds the schedule and sets the ready bit. Coding calls then meet in CodeBuffer,
 * which throws while that bit is clear. Outside codebook mode CodeBuffer moves the feedback block
 * F on, so a result depends on the calls before it until RestartFeedback or a new key set-up. A
 * mutex-guarded list of cipher classes, separate from the cipher objects, closes the code.
 */
#include "engine/crypto/cipher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/crypto/cipher_rijndael.h"

namespace vel {

bool StrictKeyLength = false;

namespace {

constexpr size_t kScheduleAlignment = 16;
// Blocks decrypted per batch in the feedback modes; their cipher blocks are kept aside
// because they are the next feedback values.
constexpr int32_t kDecryptBatch = 16;
// Sizes the stack buffer of the batch decryption, 16 * 32 = 512 bytes, so the block_length of a
// cipher class has to stay within it.
constexpr int32_t kMaxBlockLength = 32;

}  // namespace

TCipher::TCipher(const TCipherClass& cipher_class, TProtection* next_coder)
    : TProtection(next_coder),
      class_(&cipher_class),
      dims_(cipher_class.dimensions),
      key_hash_class_(&DefaultHashClass()) {
  size_t b = static_cast<size_t>(dims_.block_length);
  size_t s = static_cast<size_t>(dims_.schedule_length);
  areas_.reset(new uint8_t[s + 3 * b + kScheduleAlignment]);
  uintptr_t base = reinterpret_cast<uintptr_t>(areas_.get());
  // Rounds up to the next multiple of 16: a base ending in 8 moves on by 8, and the outer
  // remainder turns a step of 16 into 0 for a base already aligned. The spare kScheduleAlignment
  // bytes of the allocation cover the step.
  schedule_ =
      areas_.get() + ((kScheduleAlignment - base % kScheduleAlignment) % kScheduleAlignment);
  start_vector_ = schedule_ + s;
  feedback_ = start_vector_ + b;
  work_ = feedback_ + b;
  // Runs TCipher's own Scrub, not an override, because the derived part does not exist yet; the
  // same holds in the destructor.
  Scrub();
}

TCipher::~TCipher() {
  // Has to come in the body, while areas_ still owns the memory; the members are destroyed after
  // it.
  Scrub();
  if (key_hash_ != nullptr) {
    THash* hash = key_hash_;
    key_hash_ = nullptr;
    DropReference(hash);
  }
}

void TCipher::SetStateBit(int index, bool on) {
  // A shift by 32 or more is undefined for a 32-bit value, so such an index is ignored.
  if (index < 0 || index > 31) return;
  if (on) {
    state_bits_ |= 1u << index;
  } else {
    state_bits_ &= ~(1u << index);
  }
}

void TCipher::Scrub() {
  state_bits_ = 0;
  size_t b = static_cast<size_t>(BlockLength());
  size_t s = static_cast<size_t>(ScheduleLength());
  for (uint8_t value : {kScrubFirstByte, kScrubSecondByte}) {
    SecureFill(start_vector_, value, b);
    SecureFill(feedback_, value, b);
    SecureFill(work_, value, b);
    SecureFill(schedule_, value, s);
  }
  // These bytes are read again: FinishKeySetup encrypts them when it gets no vector. Both blocks
  // end up equal, so a RestartFeedback straight after a scrub changes nothing.
  SecureFill(start_vector_, kScrubVectorByte, b);
  SecureFill(feedback_, kScrubVectorByte, b);
  SecureFill(work_, 0, b);
  SecureFill(schedule_, 0, s);
}

void TCipher::RestartFeedback() {
  // Without this test a second restart in a row, as when FinishPass is followed by StartPass,
  // would overwrite the F saved in WorkBlock with a plain copy of StartVector.
  if (CompareBytes(feedback_, start_vector_, BlockLength()) != 0) {
    std::memcpy(work_, feedback_, static_cast<size_t>(BlockLength()));
    std::memcpy(feedback_, start_vector_, static_cast<size_t>(BlockLength()));
  }
}

void TCipher::UseHashClass(const THashClass* hash_class) {
  if (hash_class == nullptr) hash_class = &DefaultHashClass();
  // The same class keeps its hash object; only a real change releases it, and KeyHash makes the
  // new one on demand.
  if (hash_class == key_hash_class_) return;
  if (key_hash_ != nullptr) {
    THash* hash = key_hash_;
    key_hash_ = nullptr;
    DropReference(hash);
  }
  key_hash_class_ = hash_class;
}

THash& TCipher::KeyHash() {
  if (!IsLiveObject<THash>(key_hash_)) {
    if (key_hash_class_ == nullptr) key_hash_class_ = &DefaultHashClass();
    THash* hash = key_hash_class_->create();
    TakeReference(hash);
    hash->Free();  // the counted reference is now the only holder
    key_hash_ = hash;
  }
  return *key_hash_;
}

// A negative length counts as 0 and one above the limit is cut: with a limit of 56, a 64-byte key
// is used as its first 56 bytes. In strict mode it throws instead, leaving the object scrubbed and
// not ready.
int32_t TCipher::StartKeySetup(int32_t key_length) {
  SetStateBit(kReadyBit, false);
  Scrub();
  if (key_length < 0) key_length = 0;
  if (key_length > KeyLimit()) {
    if (StrictKeyLength) {
      throw ECipherException(
          2, CryptoFormat(crypto_messages::kKeyLengthInvalid, ClassName(), 0, KeyLimit()));
    }
    key_length = KeyLimit();
  }
  return key_length;
}

// Needs the finished schedule, since without a vector it encrypts a block. The ready bit is set
// last, so a key set-up that throws earlier leaves the object unusable until the next one.
void TCipher::FinishKeySetup(const void* vector) {
  size_t b = static_cast<size_t>(BlockLength());
  if (vector != nullptr) {
    std::memmove(start_vector_, vector, b);  // the vector may be StartVector itself
  } else {
    EncryptBlock(start_vector_);
  }
  std::memcpy(feedback_, start_vector_, b);
  SetStateBit(kReadyBit, true);
}

// The key must not lie in this object's own areas, because StartKeySetup overwrites them before
// BuildKeySchedule reads it. A null key is treated as a key of length 0.
void TCipher::Init(const void* key, int32_t key_length, const void* vector) {
  key_length = StartKeySetup(key_length);
  if (key == nullptr) key_length = 0;
  BuildKeySchedule(static_cast<const uint8_t*>(key), key_length);
  FinishKeySetup(vector);
}

void TCipher::InitKey(std::string_view password, const void* vector) {
  THash& hash = KeyHash();
  hash.Start();
  hash.Feed(password.data(), static_cast<int32_t>(password.size()));
  hash.Finish();
  int32_t digest_size = hash.DigestSize();
  // A 32-byte digest under a limit of 56 gives a 32-byte key; under a limit of 16 only its first
  // 16 bytes count.
  int32_t n = std::min(digest_size, KeyLimit());
  Init(hash.Digest(), n, vector);
  // The digest is the key: code it over in the current mode as it always was (this moves
  // F and WorkBlock, which RestartFeedback below settles), then clear it outright, since
  // the authentication modes leave it untouched.
  CodeBuffer(hash.Digest(), hash.Digest(), digest_size, true, true);
  SecureFill(hash.Digest(), 0, static_cast<size_t>(digest_size));
  RestartFeedback();
}

void TCipher::CheckReady() const {
  if (!HasStateBit(kReadyBit)) {
    throw ECipherException(3, CryptoFormat(crypto_messages::kNotInitialized, ClassName()));
  }
}

void TCipher::CheckWholeBlocks(int32_t length) const {
  if (length % BlockLength() != 0) {
    throw ECipherException(4, CryptoFormat(crypto_messages::kPartialBlock, ClassName(),
                                           static_cast<int>(block_mode_), BlockLength(), length));
  }
}

void TCipher::EncryptBlocks(uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) EncryptBlock(data + i * BlockLength());
}

void TCipher::DecryptBlocks(uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) DecryptBlock(data + i * BlockLength());
}

void TCipher::XorFeedbackEncryptBlocks(const uint8_t* source, uint8_t* destination, int32_t count) {
  int32_t b = BlockLength();
  for (int32_t i = 0; i < count; ++i) {
    // The source block is read in full before its place is written, so source and destination may
    // be the same. F is updated from the destination afterwards, because it needs the encrypted
    // block.
    XorBlocks(source + i * b, feedback_, b, destination + i * b);
    EncryptBlock(destination + i * b);
    XorBlocks(feedback_, destination + i * b, b, feedback_);
  }
}

// Tail of the block-feedback modes: out := in xor E(F); F := F xor E(F).
void TCipher::EncryptTail(const uint8_t* source, uint8_t* destination, int32_t n) {
  // The mask E(F) depends on F alone, so the same call both encrypts and decrypts a tail, provided
  // F has passed through the same whole blocks. F changes over its full length even when n is 1.
  std::memcpy(work_, feedback_, static_cast<size_t>(BlockLength()));
  EncryptBlock(work_);
  XorBlocks(source, work_, n, destination);
  XorBlocks(feedback_, work_, BlockLength(), feedback_);
}

// Byte modes: F moves one byte towards its start and takes last as its final byte.
void TCipher::ShiftFeedback(uint8_t last) {
  // The ranges overlap, hence memmove. With 8-byte blocks, F = 1 2 3 4 5 6 7 8 and last = 9 give 2
  // 3 4 5 6 7 8 9.
  std::memmove(feedback_, feedback_ + 1, static_cast<size_t>(BlockLength() - 1));
  feedback_[BlockLength() - 1] = last;
}

void TCipher::EncryptBuffer(const void* source, void* destination, int32_t length) {
  CodeBuffer(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), length, true,
             false);
}

void TCipher::DecryptBuffer(const void* source, void* destination, int32_t length) {
  CodeBuffer(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), length, false,
             false);
}

// Splits the length into whole blocks and a tail: 21 bytes at a block length of 8 are 2 blocks,
// whole = 16 and tail = 5. The ready check comes before the length check, so even an empty call
// throws on an unkeyed object. InitKey alone passes allow_partial, as a digest need not fill whole
// blocks.
void TCipher::CodeBuffer(const uint8_t* src, uint8_t* dst, int32_t length, bool encrypt,
                         bool allow_partial) {
  CheckReady();
  if (length <= 0) return;
  const int32_t b = BlockLength();
  const int32_t blocks = length / b;
  const int32_t whole = blocks * b;
  const int32_t tail = length - whole;
  const size_t bs = static_cast<size_t>(b);
  TBlockMode mode = block_mode_;
  if (!allow_partial && tail != 0 &&
      (mode == bmCodebook || mode == bmXorFeedbackMac || mode == bmCbcMac)) {
    CheckWholeBlocks(length);
  }
  // Relies on the enum order, with the MAC modes last. Either direction then moves F in the same
  // way over the same input.
  if (!encrypt && mode >= bmXorFeedbackMac) encrypt = true;  // the MAC modes only read

  if (encrypt) {
    switch (mode) {
      case bmXorFeedback:
        XorFeedbackEncryptBlocks(src, dst, blocks);
        if (tail > 0) EncryptTail(src + whole, dst + whole, tail);
        break;
      case bmCbc:
        for (int32_t i = 0; i < whole; i += b) {
          XorBlocks(src + i, feedback_, b, dst + i);
          EncryptBlock(dst + i);
          std::memcpy(feedback_, dst + i, bs);
        }
        if (tail > 0) EncryptTail(src + whole, dst + whole, tail);
        break;
      case bmByteCfb:
      case bmByteOfb:
        for (int32_t i = 0; i < length; ++i) {
          std::memcpy(work_, feedback_, bs);
          EncryptBlock(work_);
          uint8_t out = src[i] ^ work_[0];
          dst[i] = out;
          // Cipher feedback takes in the output byte, so F follows the data; output feedback takes
          // in the mask byte, so F is independent of it.
          ShiftFeedback(mode == bmByteCfb ? out : work_[0]);
        }
        break;
      case bmCodebook:
        if (src != dst) std::memmove(dst, src, static_cast<size_t>(length));
        EncryptBlocks(dst, blocks);
        if (tail > 0) {
          // Reached only from InitKey. The block is filled up with whatever WorkBlock held, and
          // just the tail bytes of the result are kept.
          std::memcpy(work_, dst + whole, static_cast<size_t>(tail));
          EncryptBlock(work_);
          std::memcpy(dst + whole, work_, static_cast<size_t>(tail));
        }
        break;
      case bmXorFeedbackMac:
        // The MAC modes leave dst alone; their result is the final F.
        for (int32_t i = 0; i < whole; i += b) {
          XorBlocks(src + i, feedback_, b, work_);
          EncryptBlock(work_);
          XorBlocks(feedback_, work_, b, feedback_);
        }
        if (tail > 0) EncryptTail(work_, work_, 0);
        break;
      case bmCbcMac:
        for (int32_t i = 0; i < whole; i += b) {
          XorBlocks(src + i, feedback_, b, feedback_);
          EncryptBlock(feedback_);
        }
        if (tail > 0) EncryptTail(work_, work_, 0);
        break;
      case bmByteCfbMac:
        for (int32_t i = 0; i < length; ++i) {
          std::memcpy(work_, feedback_, bs);
          EncryptBlock(work_);
          // Shifts in the byte that bmByteCfb would have output, so F ends as it would after that
          // encryption.
          ShiftFeedback(src[i] ^ work_[0]);
        }
        break;
    }
    return;
  }

  switch (mode) {
    case bmXorFeedback:
    case bmCbc: {
      // Copies the tail too, because EncryptTail below reads it from dst.
      if (src != dst) std::memmove(dst, src, static_cast<size_t>(length));
      uint8_t saved[kDecryptBatch * kMaxBlockLength];
      for (int32_t done = 0; done < blocks;) {
        int32_t count = std::min(kDecryptBatch, blocks - done);
        uint8_t* chunk = dst + done * b;
        // DecryptBlocks works in place and would destroy the encrypted blocks that the feedback
        // needs. A run of 40 blocks goes through as 16, 16 and 8.
        std::memcpy(saved, chunk, static_cast<size_t>(count) * bs);
        DecryptBlocks(chunk, count);
        for (int32_t k = 0; k < count; ++k) {
          // Has to precede the update of F, since each block is unmasked with the F that was in
          // force when it was encrypted.
          XorBlocks(chunk + k * b, feedback_, b, chunk + k * b);
          if (mode == bmXorFeedback) {
            XorBlocks(feedback_, saved + k * b, b, feedback_);
          } else {
            std::memcpy(feedback_, saved + k * b, bs);
          }
        }
        done += count;
      }
      if (tail > 0) EncryptTail(dst + whole, dst + whole, tail);
      break;
    }
    case bmByteCfb:
      for (int32_t i = 0; i < length; ++i) {
        std::memcpy(work_, feedback_, bs);
        EncryptBlock(work_);
        // Read before dst[i] is written: when coding in place the encrypted byte, which is the
        // feedback, would otherwise be lost.
        uint8_t in = src[i];
        ShiftFeedback(in);
        dst[i] = in ^ work_[0];
      }
      break;
    case bmByteOfb:
      for (int32_t i = 0; i < length; ++i) {
        std::memcpy(work_, feedback_, bs);
        EncryptBlock(work_);
        dst[i] = src[i] ^ work_[0];
        ShiftFeedback(work_[0]);
      }
      break;
    case bmCodebook:
      if (src != dst) std::memmove(dst, src, static_cast<size_t>(length));
      DecryptBlocks(dst, blocks);
      break;
    default:
      break;  // the MAC modes were turned into encryption above
  }
}

// Erasing starts from generated bytes instead of StartVector, and a digest pass leaves F where it
// stands.
void TCipher::StartPass(TCoderAction action) {
  CheckReady();
  if (action == caErase) {
    LcgFill(ClockSeed(), feedback_, BlockLength());
  } else if (action != caDigest) {
    RestartFeedback();
  }
  TProtection::StartPass(action);
}

void TCipher::FinishPass(TCoderAction action) {
  TProtection::FinishPass(action);
  if (action == caErase) {
    LcgFill(ClockSeed(), feedback_, BlockLength());
  } else if (action != caDigest) {
    // The F reached by the pass is saved in WorkBlock if it differs from StartVector, so a MAC
    // result can still be read there after the pass.
    RestartFeedback();
  }
}

// The base class step runs after decryption but before encryption, so the two directions mirror
// each other. In the block-feedback modes a chunk that ends in a partial block goes through
// EncryptTail, so decryption needs the same chunk boundaries as encryption.
void TCipher::ProcessChunk(uint8_t* data, int32_t size, TCoderAction action) {
  if (action == caDecrypt) {
    if (HasAction(EnabledActions(), caDecrypt)) DecryptBuffer(data, data, size);
    TProtection::ProcessChunk(data, size, action);
    return;
  }
  TProtection::ProcessChunk(data, size, action);
  if (HasAction(EnabledActions(), action)) EncryptBuffer(data, data, size);
}

ProtectionPtr<TCipher> CreateCipher(const TCipherClass& cipher_class, const std::string& password,
                                    TProtection* next_coder) {
  return ProtectionPtr<TCipher>(cipher_class.create(password, next_coder));
}

// Cipher class list.

namespace {

struct CipherRegistry {
  std::mutex mutex;
  std::vector<CipherClassEntry> entries;
};

// The caller holds the mutex, or is still building the registry. Entries are matched by class
// pointer, so registering a class again replaces its text and keeps its position.
void RegisterLocked(CipherRegistry& registry, const TCipherClass* cipher_class, std::string name,
                    const std::string& description) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.front())) name.erase(name.begin());
  while (!name.empty() && blank(name.back())) name.pop_back();
  if (name.empty()) {
    // "TCipher_Rijndael" becomes "Cipher_Rijndael", then "Rijndael", and with an empty description
    // the entry reads "Rijndael=".
    name = cipher_class->name;
    if (!name.empty() && name[0] == 'T') name.erase(0, 1);
    size_t underscore = name.find('_');
    if (underscore != std::string::npos) name.erase(0, underscore + 1);
  }
  std::string text = name + "=" + description;
  for (CipherClassEntry& entry : registry.entries) {
    if (entry.cipher_class == cipher_class) {
      entry.text = text;
      return;
    }
  }
  registry.entries.push_back({text, cipher_class});
}

CipherRegistry& Ciphers() {
  // The language runs this initialiser once even when threads race, so it needs no lock. The
  // registry is never deleted and stays usable while other statics are destroyed.
  static CipherRegistry* registry = [] {
    auto* r = new CipherRegistry();
    RegisterLocked(*r, &TCipher_Rijndael::Class(), "", "");
    return r;
  }();
  return *registry;
}

}  // namespace

bool RegisterCipherClass(const TCipherClass* cipher_class, const std::string& name,
                         const std::string& description) {
  if (cipher_class == nullptr) return false;
  CipherRegistry& registry = Ciphers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  RegisterLocked(registry, cipher_class, name, description);
  return true;
}

std::vector<CipherClassEntry> CipherClassList() {
  CipherRegistry& registry = Ciphers();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The copy is made under the lock, so callers can walk it freely; later registrations do not
  // show in it.
  return registry.entries;
}

}  // namespace vel
