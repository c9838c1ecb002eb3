#pragma once
// The memory the statements hold rows in, against one limit for the process.
//
// Operators that must keep rows (a sort, a join's inner side, the groups of GROUP BY, a
// result) charge their bytes here as they take them and give them back when they let go.
// A statement whose rows would pass the limit raises 30015 "GetMem error" instead of
// growing until the allocator fails: the engine's own error, which every caller already
// handles, and never std::bad_alloc.
//
// The limit: SetLimit(bytes); 0 (the default) takes half of the machine's free memory,
// read when a script starts (RefreshAutomaticLimit), and never less than kMinimumLimit.
#include <cstdint>


namespace vel {

class TVelQueryMemory {
 public:
  static constexpr int64_t kMinimumLimit = int64_t{64} << 20;

  static void SetLimit(int64_t bytes);
  // The limit in force (the automatic one while none was set).
  static int64_t Limit();
  // Re-reads the machine's free memory for the automatic limit.
  static void RefreshAutomaticLimit();
  static int64_t InUse();
  // The most held at once since the last ResetPeak.
  static int64_t Peak();
  static void ResetPeak();

  // Takes bytes; past the limit nothing is taken and 30015 is raised.
  static void Charge(int64_t bytes);
  static void Release(int64_t bytes);
};

// A share of the memory held by one owner, given back when it is cleared or ends.
class TVelQueryCharge {
 public:
  TVelQueryCharge() = default;
  ~TVelQueryCharge() { Clear(); }
  TVelQueryCharge(TVelQueryCharge&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  TVelQueryCharge& operator=(TVelQueryCharge&& other) noexcept;
  TVelQueryCharge(const TVelQueryCharge&) = delete;
  TVelQueryCharge& operator=(const TVelQueryCharge&) = delete;

  void Add(int64_t bytes) {
    TVelQueryMemory::Charge(bytes);
    bytes_ += bytes;
  }
  void Clear() {
    if (bytes_ != 0) TVelQueryMemory::Release(bytes_);
    bytes_ = 0;
  }
  int64_t Bytes() const { return bytes_; }

 private:
  int64_t bytes_ = 0;
};

}  // namespace vel
