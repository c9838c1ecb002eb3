#pragma once
// THash: the message digests of the cipher library, and THashClass, the description of a
// hash class by which a cipher chooses its keying hash.
//
// A digest is Start, any number of Feed calls, Finish, then DigestSize bytes at Digest.
// Feeding in pieces gives the same digest as feeding everything at once.
//
// THash_MD4 (MD4, RFC 1320) is the parent of THash_RipeMD128 and THash_RipeMD256; all
// three share the Merkle-Damgard framing: 64-byte blocks, the end marker 0x80 and the
// message length in bits as a 64-bit little-endian number. ByteCount is 64 bits, so the
// digest is exact for inputs of any size.
//
// As coders (TProtection) hashes compute digests (caDigest) and one-way transforms
// (caOneWay, caErase). They refuse caEncrypt and caDecrypt: a hash has no key, so its
// keystream would only look like encryption.
#include <cstdint>

#include "engine/crypto/protection.h"

namespace vel {

class THash;

struct THashClass {
  const char* name;     // "THash_RipeMD256"
  int32_t digest_size;  // bytes
  THash* (*create)();   // a new object with no next coder, made by its caller
};

class THash : public TProtection {
 public:
  explicit THash(TProtection* next_coder = nullptr) : TProtection(next_coder) {}

  const char* ClassName() const override { return "THash"; }
  virtual const THashClass& ClassInfo() const;

  // A fixed self-test block of the class.
  virtual const uint8_t* KnownAnswer() const;
  virtual void Start() {}
  virtual void Feed(const void* /*data*/, int32_t /*size*/) {}
  virtual void Finish() {}
  // The digest bytes (valid after Finish); the base class answers KnownAnswer.
  virtual uint8_t* Digest();
  int32_t DigestSize() const { return ClassInfo().digest_size; }

  void StartPass(TCoderAction action) override;
  void FinishPass(TCoderAction action) override;
  void ProcessChunk(uint8_t* data, int32_t size, TCoderAction action) override;

 protected:
  ~THash() override;
};

class THash_MD4 : public THash {
 public:
  explicit THash_MD4(TProtection* next_coder = nullptr);

  const char* ClassName() const override { return "THash_MD4"; }
  const THashClass& ClassInfo() const override { return Class(); }
  static const THashClass& Class();

  const uint8_t* KnownAnswer() const override;
  void Start() override;
  void Feed(const void* data, int32_t size) override;
  void Finish() override;
  uint8_t* Digest() override { return reinterpret_cast<uint8_t*>(state_); }

 protected:
  ~THash_MD4() override;
  // The compression function over one 64-byte block.
  virtual void Compress(const uint8_t* block);

  uint64_t byte_count_ = 0;
  uint8_t pending_[64] = {};
  // The digest is the first DigestSize bytes; words are kept little-endian in memory.
  uint32_t state_[10] = {};
};

class THash_RipeMD128 : public THash_MD4 {
 public:
  explicit THash_RipeMD128(TProtection* next_coder = nullptr) : THash_MD4(next_coder) {}
  const char* ClassName() const override { return "THash_RipeMD128"; }
  const THashClass& ClassInfo() const override { return Class(); }
  static const THashClass& Class();
  const uint8_t* KnownAnswer() const override;

 protected:
  void Compress(const uint8_t* block) override;
};

class THash_RipeMD256 : public THash_MD4 {
 public:
  explicit THash_RipeMD256(TProtection* next_coder = nullptr);
  const char* ClassName() const override { return "THash_RipeMD256"; }
  const THashClass& ClassInfo() const override { return Class(); }
  static const THashClass& Class();
  const uint8_t* KnownAnswer() const override;
  void Start() override;

 protected:
  void Compress(const uint8_t* block) override;
};

}  // namespace vel
