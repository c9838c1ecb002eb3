// Running out of memory is not an answer about the data: a codec or a conversion that cannot
// allocate raises std::bad_alloc to its caller instead of answering "cannot compress" or
// "cannot cast". This binary replaces the global operator new so a test can make the next
// allocation fail; it holds nothing else, so no other test runs under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/base/compression.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/value_conversion.h"

namespace {

std::atomic<bool> g_refuse_next_allocation{false};

void* Allocate(std::size_t n) {
  if (g_refuse_next_allocation.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

// Runs f with its first operator new refused (the ones after succeed, so an error raised in
// place of the failure can be built); true when f raised std::bad_alloc.
template <typename F>
bool RaisesBadAlloc(F&& f) {
  g_refuse_next_allocation = true;
  try {
    f();
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    g_refuse_next_allocation = false;
    throw;
  }
  g_refuse_next_allocation = false;
  return false;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vel {
namespace {

// The PPM coder builds its model on the heap for each call, in both directions.
TEST(AllocationFailureTest, CodecsRaiseOutOfMemoryInsteadOfAnsweringFalse) {
  const std::string text(4000, 'k');
  TVelHeapBuffer packed;
  int32_t packed_size = 0;
  ASSERT_TRUE(CompressBuffer(caPpm, 4, text.data(), static_cast<int32_t>(text.size()), packed,
                             packed_size));

  TVelHeapBuffer out;
  int32_t out_size = 0;
  EXPECT_TRUE(RaisesBadAlloc([&] {
    CompressBuffer(caPpm, 4, text.data(), static_cast<int32_t>(text.size()), out, out_size);
  })) << "compress";
  int32_t size = static_cast<int32_t>(text.size());
  EXPECT_TRUE(RaisesBadAlloc([&] {
    DecompressBuffer(caPpm, packed.get(), packed_size, out, size);
  })) << "decompress";

  // With memory again, the same calls answer as before.
  size = static_cast<int32_t>(text.size());
  ASSERT_TRUE(DecompressBuffer(caPpm, packed.get(), packed_size, out, size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get()), static_cast<size_t>(size)), text);
}

// A text longer than a string holds in place needs the heap on its way to the result.
TEST(AllocationFailureTest, ConversionsRaiseOutOfMemoryInsteadOfACastError) {
  const std::string text(300, 'x');
  void* out = nullptr;
  int32_t out_size = 0;
  EXPECT_TRUE(RaisesBadAlloc(
      [&] { ConvertDataValue(text.c_str(), -1, stString, stString, out, out_size); }));
  EXPECT_EQ(out, nullptr);
  ConvertDataValue(text.c_str(), -1, stString, stString, out, out_size);
  EXPECT_EQ(out_size, 301);
  MemoryManager().FreeAndNillMem(out);
}

}  // namespace
}  // namespace vel
