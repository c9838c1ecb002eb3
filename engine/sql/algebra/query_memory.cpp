/*
 * Keeps one count of held bytes for the whole process in atomics, with the limit it is checked
 * against and the highest count reached. Owners go through TVelQueryCharge, which remembers its
 * share and releases it once.
 */
#include "engine/sql/algebra/query_memory.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"

namespace vel {

namespace {

std::atomic<int64_t> g_limit{0};
std::atomic<int64_t> g_automatic{TVelQueryMemory::kMinimumLimit};
std::atomic<int64_t> g_in_use{0};
std::atomic<int64_t> g_peak{0};

}  // namespace

void TVelQueryMemory::SetLimit(int64_t bytes) { g_limit.store(std::max<int64_t>(bytes, 0)); }

int64_t TVelQueryMemory::Limit() {
  const int64_t set = g_limit.load();
  return set > 0 ? set : g_automatic.load();
}

void TVelQueryMemory::RefreshAutomaticLimit() {
  if (g_limit.load() > 0) return;
  const auto free_bytes = static_cast<int64_t>(
      std::min<uint64_t>(MemoryManager().GetFreeMemorySize64(), uint64_t{1} << 62));
  // With 1 GiB free the limit is 512 MiB; with 100 MiB free, half would be 50 MiB, so the 64 MiB
  // minimum holds.
  g_automatic.store(std::max(kMinimumLimit, free_bytes / 2));
}

int64_t TVelQueryMemory::InUse() { return g_in_use.load(); }

int64_t TVelQueryMemory::Peak() { return g_peak.load(); }

void TVelQueryMemory::ResetPeak() { g_peak.store(g_in_use.load()); }

// The bytes are added before the check, so two threads cannot both pass on the same old total.
// With a limit of 100 and 90 in use, a charge of 20 makes 110, is taken back to 90 and raises.
void TVelQueryMemory::Charge(int64_t bytes) {
  const int64_t now = g_in_use.fetch_add(bytes) + bytes;
  const int64_t limit = Limit();
  if (now > limit) {
    g_in_use.fetch_sub(bytes);
    std::string text = "the query needs more than ";
    text += std::to_string(limit);
    text += " bytes for its rows";
    RaiseFmt(kErrGetMem, {text});
  }
  int64_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop also ends when another thread has stored a higher
  // one.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void TVelQueryMemory::Release(int64_t bytes) { g_in_use.fetch_sub(bytes); }

TVelQueryCharge& TVelQueryCharge::operator=(TVelQueryCharge&& other) noexcept {
  if (this != &other) {
    // The share held so far is released first, or it would stay counted with no owner.
    Clear();
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

}  // namespace vel
