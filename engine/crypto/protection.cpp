/*
 * Runs data through a chain of linked coders and keeps those coders alive while something still
 * holds them. Strings and files are turned into streams, and ProcessStream brings each chunk to
 * ProcessChunk between StartPass and FinishPass; these hooks hand on to the next coder. Links are
 * counted references, checked against a process-wide set of live addresses, so the set's mutex
 * must be free whenever a link changes. The remaining functions are byte helpers, a clock seed and
 * a progress callback with its own mutex.
 */
#include "engine/crypto/protection.h"

#include <strings.h>
#include <time.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/core/base/scope_guard.h"
#include "engine/crypto/coder_stream.h"
#include "engine/crypto/string_format.h"

namespace vel {

namespace {

// Every live coder, so that a stale pointer can be told from a live one.
struct LiveRegistry {
  std::mutex mutex;
  // Addresses of the TProtection part of each object, so a pointer has to be converted to
  // TProtection* before it becomes void*, or the lookup may miss.
  std::unordered_set<const void*> objects;
};

LiveRegistry& Registry() {
  static LiveRegistry* registry = new LiveRegistry();  // outlives every static coder
  return *registry;
}

std::mutex& ProgressMutex() {
  static std::mutex mutex;
  return mutex;
}

ProgressHandlerFn& ProgressHandlerSlot() {
  static ProgressHandlerFn handler;
  return handler;
}

constexpr int32_t kChunkSize = 4096;

}  // namespace

std::string CryptoFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One byte more for the terminator vsnprintf writes, cut off again below: "%d" with 42 gives n
    // = 2, a size of 3, then 2.
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

bool IsLiveProtection(const void* pointer) {
  if (pointer == nullptr) return false;
  LiveRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.objects.count(pointer) != 0;
}

TProtection::TProtection(TProtection* next_coder) {
  {
    // The lock ends with this block because SetNextCoder locks the same non-recursive mutex
    // through IsLiveProtection.
    LiveRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.objects.insert(static_cast<const void*>(this));
  }
  SetNextCoder(next_coder);
  enabled_actions_ = kAllCoderActions;
}

TProtection::~TProtection() {
  // Unlinking may destroy the next coder, and so on down the chain. Those destructors lock the
  // registry too, so this must come before the lock below.
  SetNextCoder(nullptr);
  LiveRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.objects.erase(static_cast<const void*>(this));
}

void TProtection::Free() {
  maker_holds_ = false;
  DestroyIfUnused();
}

void TProtection::DestroyIfUnused() {
  if (!maker_holds_.load() && ref_count_.load() == 0) delete this;
}

int32_t TakeReference(TProtection* object) {
  if (!IsLiveProtection(object)) return 0;
  return ++object->ref_count_;
}

int32_t DropReference(TProtection* object) {
  if (!IsLiveProtection(object)) return 0;
  int32_t count = --object->ref_count_;
  // A drop without a matching take would leave -1; the count is put back to 0 so that later takes
  // count correctly.
  if (count <= 0) {
    object->ref_count_ = 0;
    object->DestroyIfUnused();
    return 0;
  }
  return count;
}

TProtection* TProtection::NextCoder() {
  if (next_coder_ != nullptr && !IsLiveProtection(next_coder_)) next_coder_ = nullptr;
  return next_coder_;
}

void TProtection::SetNextCoder(TProtection* coder) {
  if (coder == next_coder_) return;
  // Walk the chain from the new coder; meeting this object means the link would loop.
  // The walk is bounded by the chain, which itself never loops.
  for (TProtection* p = coder; p != nullptr; p = p->NextCoder()) {
    if (p == this) throw EProtection(crypto_messages::kCircularProtection);
  }
  // The new reference is taken before the old one is dropped. With this -> A -> B relinked to B,
  // dropping A first could destroy A, whose destructor may give up the last reference to B before
  // B is held here.
  TProtection* old = next_coder_;
  next_coder_ = coder;
  if (coder != nullptr) TakeReference(coder);
  if (old != nullptr) DropReference(old);
}

void TProtection::StartPass(TCoderAction action) {
  // An override that calls neither this nor the next coder cuts the rest of the chain out of the
  // pass.
  if (TProtection* next = NextCoder()) next->StartPass(action);
}

void TProtection::FinishPass(TCoderAction action) {
  if (TProtection* next = NextCoder()) next->FinishPass(action);
}

void TProtection::ProcessChunk(uint8_t* data, int32_t size, TCoderAction action) {
  if (TProtection* next = NextCoder()) next->ProcessChunk(data, size, action);
}

int32_t TProtection::ProcessBuffer(void* data, int32_t size, TCoderAction action) {
  StartPass(action);
  // The pass ends however the chunk ends; after a failure the chunk's error is the one
  // reported.
  ScopeGuard finish_on_failure([&]() noexcept { CleanupQuietly([&] { FinishPass(action); }); });
  ProcessChunk(static_cast<uint8_t*>(data), size, action);
  // Dismissed first so that FinishPass is not run twice and its own error reaches the caller.
  finish_on_failure.Dismiss();
  FinishPass(action);
  return size;
}

void TProtection::ProcessStream(CoderStream* source, CoderStream* destination, TCoderAction action,
                                int64_t size) {
  if (source == nullptr) return;
  if (destination == nullptr) destination = source;
  // A size of 0 or more starts at the source's current position; a negative one rewinds, which
  // must happen before the positions are sampled below.
  if (size < 0) {
    size = source->Size();
    source->SetPosition(0);
  }
  StartPass(action);
  ReportProgress(this, 0, size);
  std::vector<uint8_t> buffer(kChunkSize);
  auto finish = [&] {
    // The wipe comes first so that an exception from the progress handler or FinishPass cannot
    // skip it.
    SecureFill(buffer.data(), 0, buffer.size());
    ReportProgress(this, 0, 0);
    FinishPass(action);
  };
  // The chunk buffer is wiped and the pass ended however the copy ends; after a failure
  // the copy's error is the one reported.
  ScopeGuard finish_on_failure([&]() noexcept { CleanupQuietly(finish); });
  {
    // Two positions are tracked because source and destination may be one stream: after reading
    // bytes 0..4095 it stands at 4096, and the write has to go back to 0. With full reads, 10000
    // bytes go as 4096, 4096 and 1808.
    int64_t source_position = source->Position();
    int64_t destination_position = destination->Position();
    int64_t done = 0;
    while (done < size) {
      int32_t want = static_cast<int32_t>(std::min<int64_t>(size - done, kChunkSize));
      if (action != caDigest) source->SetPosition(source_position);
      int32_t got = source->Read(buffer.data(), want);
      // A source shorter than size ends the pass early without an error.
      if (got <= 0) break;
      source_position += got;
      ProcessChunk(buffer.data(), got, action);
      if (action != caDigest) {
        destination->SetPosition(destination_position);
        destination->Write(buffer.data(), got);
        destination_position += got;
      }
      done += got;
      ReportProgress(this, done, size);
    }
  }
  finish_on_failure.Dismiss();
  finish();
}

void TProtection::ProcessFile(const std::string& source_name, const std::string& destination_name,
                              TCoderAction action) {
  std::string trimmed = destination_name;
  // Only tells whether the name is blank; the untrimmed name is the one compared and opened.
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  bool separate = strcasecmp(source_name.c_str(), destination_name.c_str()) != 0 &&
                  (!trimmed.empty() || action == caDigest);
  if (separate) {
    FileCoderStream source(source_name, FileCoderStream::Mode::kRead);
    if (action == caDigest) {
      ProcessStream(&source, &source, action, -1);
      return;
    }
    FileCoderStream destination(destination_name, FileCoderStream::Mode::kCreate);
    // What was written stays, nothing beyond it, however the pass ends.
    ScopeGuard truncate_on_failure(
        [&destination]() noexcept { CleanupQuietly([&] { destination.Truncate(); }); });
    ProcessStream(&source, &destination, action, -1);
    truncate_on_failure.Dismiss();
    destination.Truncate();
    return;
  }
  FileCoderStream file(source_name, FileCoderStream::Mode::kReadWrite);
  ProcessStream(&file, &file, action, -1);
}

std::string TProtection::ProcessString(const std::string& text, TCoderAction action,
                                       int32_t format_id) {
  if (text.empty()) return {};
  std::string bytes = action == caDecrypt
                          ? FormatToBytes(text.data(), static_cast<int32_t>(text.size()), format_id)
                          : text;
  MemoryCoderStream stream(std::move(bytes));
  ProcessStream(&stream, &stream, action, -1);
  std::string processed = stream.TakeBytes();
  // After caDigest the bytes are still the input, so the encoded text is that of the input, not of
  // a digest.
  if (action == caDecrypt) return processed;
  return BytesToFormat(processed.data(), static_cast<int32_t>(processed.size()), format_id);
}

// Support routines.

uint32_t LcgFill(uint32_t seed, void* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return seed;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t state = seed;
  for (int32_t i = 0; i < length; ++i) {
    // The product wraps at 32 bits. Seed 0 over two zero bytes gives state 1 and byte 0, then
    // state 0x08088406 and byte 8. The old contents enter the result, so a repeatable fill needs a
    // known buffer.
    state = (state ^ p[i]) * 134775813u + 1u;
    p[i] = static_cast<uint8_t>(state >> 24);
  }
  return state;
}

uint32_t ClockSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  uint32_t ms = static_cast<uint32_t>(((utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec) * 1000 +
                                      now.tv_nsec / 1000000);
  timespec counter{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &counter);
  uint64_t ticks =
      static_cast<uint64_t>(counter.tv_sec) * 1000000000u + static_cast<uint64_t>(counter.tv_nsec);
  return ms ^ static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32);
}

void XorBlocks(const void* a, const void* b, int32_t length, void* destination) {
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  uint8_t* pd = static_cast<uint8_t*>(destination);
  int32_t i = 0;
  // memcpy allows unaligned addresses, and both words are read before the store, so destination
  // may be a or b. 20 bytes take two words and four single bytes.
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, pa + i, 8);
    std::memcpy(&y, pb + i, 8);
    x ^= y;
    std::memcpy(pd + i, &x, 8);
  }
  for (; i < length; ++i) pd[i] = pa[i] ^ pb[i];
}

int CompareBytes(const void* a, const void* b, int32_t length) {
  if (length <= 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(length));
}

uint32_t SwapBytes32(uint32_t value) { return __builtin_bswap32(value); }

void SwapBytes32(uint32_t* words, int32_t count) {
  for (int32_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

void SecureFill(void* buffer, uint8_t value, size_t length) {
  if (length == 0) return;
  std::memset(buffer, value, length);
  // The empty asm with the buffer as input keeps the stores alive.
  __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

void SetProgressHandler(ProgressHandlerFn handler) {
  std::lock_guard<std::mutex> lock(ProgressMutex());
  ProgressHandlerSlot() = std::move(handler);
}

void ReportProgress(const void* sender, int64_t current, int64_t maximum) {
  // The handler is copied under the lock and called outside it, so it may itself call
  // SetProgressHandler or run a pass without deadlock. A handler just replaced can therefore still
  // get a call.
  ProgressHandlerFn handler;
  {
    std::lock_guard<std::mutex> lock(ProgressMutex());
    handler = ProgressHandlerSlot();
  }
  if (handler) handler(sender, current, maximum);
}

}  // namespace vel
