#pragma once
// TProtection: the base class of every coder of the cipher library (ciphers and hashes).
//
// A coder applies one action (TCoderAction) to a memory buffer, a stream, a file or a
// string. Coders can be linked through NextCoder: each pass runs StartPass, the chunks and
// FinishPass along the chain, every coder deciding for itself in ProcessChunk whether its
// own work comes before or after the next coder's.
//
// Lifetime. A coder is made on the heap (MakeProtection) and held by its maker through a
// ProtectionPtr, whose deleter calls Free. Every coder that links to it as NextCoder holds
// one counted reference (TakeReference/DropReference, atomic). The object is destroyed
// once its maker has freed it and no counted reference is left, whichever comes last, so
// a coder freed by its maker while still linked lives on until its last holder lets go.
//
// Invariant: the NextCoder chain never loops back to the coder itself (SetNextCoder
// refuses such a link with EProtection).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/crypto/crypto_messages.h"

namespace vel {

class CoderStream;

enum TCoderAction : uint8_t {
  caEncrypt = 0,  // reversible encoding
  caDecrypt = 1,  // undoes caEncrypt
  caOneWay = 2,   // deterministic irreversible transformation
  caDigest = 3,   // reads the data for a digest or authentication value; data unchanged
  caErase = 4,    // irreversible overwriting with clock-seeded values
};

// Set of TCoderAction, bit n for action n.
using TCoderActions = uint8_t;
inline constexpr TCoderActions kAllCoderActions = 0x1F;
inline constexpr bool HasAction(TCoderActions set, int action) {
  return action >= 0 && action <= 7 && (set & (1u << action)) != 0;
}

class EProtection : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TProtection {
 public:
  explicit TProtection(TProtection* next_coder = nullptr);
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  // The maker's release: destroys the coder now when nothing links to it, else when the
  // last link is dropped.
  void Free();

  virtual const char* ClassName() const { return "TProtection"; }

  // The next linked coder, or null. A stored reference that no longer designates a live
  // coder reads as null (and is forgotten).
  TProtection* NextCoder();
  // Links coder (or unlinks with null). Raises EProtection, changing nothing, when coder
  // or any coder reached from it is this object.
  void SetNextCoder(TProtection* coder);

  TCoderActions EnabledActions() const { return enabled_actions_; }
  void SetEnabledActions(TCoderActions actions) { enabled_actions_ = actions; }

  int32_t RefCount() const { return ref_count_.load(); }

  // The hooks of one pass; the base passes them on to the next coder.
  virtual void StartPass(TCoderAction action);
  virtual void FinishPass(TCoderAction action);
  virtual void ProcessChunk(uint8_t* data, int32_t size, TCoderAction action);

  // StartPass, one chunk over the buffer, FinishPass (also when the chunk fails). Answers
  // size.
  virtual int32_t ProcessBuffer(void* data, int32_t size, TCoderAction action);
  // Codes size bytes of source (all of it from position 0 when size is negative) into
  // destination (the source itself when null) in 4096-byte chunks. For caDigest nothing
  // is written.
  virtual void ProcessStream(CoderStream* source, CoderStream* destination, TCoderAction action,
                             int64_t size);
  // Codes a file into another (created or replaced), or in place when the names are equal
  // (ignoring case) or the destination is blank and the action is not caDigest.
  virtual void ProcessFile(const std::string& source_name, const std::string& destination_name,
                           TCoderAction action);
  // Codes text: for caDecrypt the text is first decoded from the string format
  // format_id; for every other action the result is encoded in it.
  virtual std::string ProcessString(const std::string& text, TCoderAction action,
                                    int32_t format_id);

 protected:
  virtual ~TProtection();

 private:
  friend int32_t TakeReference(TProtection* object);
  friend int32_t DropReference(TProtection* object);
  void DestroyIfUnused();

  TProtection* next_coder_ = nullptr;
  TCoderActions enabled_actions_ = kAllCoderActions;
  std::atomic<int32_t> ref_count_{0};
  std::atomic<bool> maker_holds_{true};
};

// Adds or releases one counted reference when object is a live coder; answers the count
// after the change, or 0 (doing nothing) for anything else.
int32_t TakeReference(TProtection* object);
int32_t DropReference(TProtection* object);

// Whether pointer designates a live coder of class T (or a descendant). Null and
// pointers to destroyed coders answer false.
bool IsLiveProtection(const void* pointer);
template <class T>
bool IsLiveObject(const void* pointer) {
  if (!IsLiveProtection(pointer)) return false;
  return dynamic_cast<const T*>(static_cast<const TProtection*>(pointer)) != nullptr;
}

struct ProtectionFree {
  void operator()(TProtection* object) const {
    if (object != nullptr) object->Free();
  }
};
template <class T>
using ProtectionPtr = std::unique_ptr<T, ProtectionFree>;

template <class T, class... Args>
ProtectionPtr<T> MakeProtection(Args&&... args) {
  return ProtectionPtr<T>(new T(std::forward<Args>(args)...));
}

// Support routines.

// Fills length bytes of buffer from a linear congruential generator started at seed:
// for each byte the state's low byte is xored with the buffer byte, the state becomes
// state * 134775813 + 1, and the byte becomes the state's top byte. Answers the final
// state, or seed for an empty buffer.
uint32_t LcgFill(uint32_t seed, void* buffer, int32_t length);
// Milliseconds of the UTC time of day xored with both halves of a high-resolution counter.
uint32_t ClockSeed();
// destination := a xor b over length bytes (destination may be a or b).
void XorBlocks(const void* a, const void* b, int32_t length, void* destination);
// 0 when the two areas are equal.
int CompareBytes(const void* a, const void* b, int32_t length);
uint32_t SwapBytes32(uint32_t value);
void SwapBytes32(uint32_t* words, int32_t count);
// Overwrites length bytes with value in a way the compiler cannot drop as a dead store.
void SecureFill(void* buffer, uint8_t value, size_t length);

// Progress of stream passes (sender, current, maximum); unset by default.
using ProgressHandlerFn = std::function<void(const void* sender, int64_t current, int64_t maximum)>;
void SetProgressHandler(ProgressHandlerFn handler);
void ReportProgress(const void* sender, int64_t current, int64_t maximum);

}  // namespace vel
