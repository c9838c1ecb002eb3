/*
 * Pins down the block format, error numbers and counters of the memory manager. Tests that
 * allocate use a manager of their own, so Allocated() back at 0 shows that their blocks were given
 * back. Guards are broken by flipping bytes around the caller's pointer, which ties these tests to
 * the exact layout of a block.
 */
#include "engine/core/base/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::MessageOf;

TEST(MemoryManagerTest, BlockLayoutAndCounter) {
  TVelMemoryManager mm;
  auto* p = static_cast<unsigned char*>(mm.GetMem(1));
  int32_t size;
  uint32_t head, tail;
  // The header takes 9 bytes before the pointer: size at -9, method at -5, head guard at -4. The
  // tail guard follows the data directly, here at +1, so it can be unaligned and is read with
  // memcpy.
  std::memcpy(&size, p - 9, 4);
  std::memcpy(&head, p - 4, 4);
  std::memcpy(&tail, p + 1, 4);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(p[-5], 2);  // the method table's last entry covers every size
  EXPECT_EQ(head, 0xACCACCACu);
  EXPECT_EQ(tail, 0xACCEACCEu);
  EXPECT_EQ(mm.Allocated(), 1);
  EXPECT_EQ(mm.GetMemSize(p), 1);
  void* v = p;
  mm.FreeAndNillMem(v);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(mm.Allocated(), 0);
}

TEST(MemoryManagerTest, BrokenGuardsAreDetected) {
  TVelMemoryManager mm;
  // Tail overrun: reported after the block is freed.
  void* p = mm.GetMem(8);
  static_cast<unsigned char*>(p)[8] ^= 0xFF;
  EXPECT_VEL_ERROR(30137, mm.FreeAndNillMem(p));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.Allocated(), 0);

  // Head guard: nothing is freed.
  void* q = mm.GetMem(8);
  auto* head = static_cast<unsigned char*>(q) - 4;
  head[0] ^= 0xFF;
  EXPECT_VEL_ERROR(30001, mm.FreeAndNillMem(q));
  EXPECT_NE(q, nullptr);
  EXPECT_VEL_ERROR(30005, mm.GetMemSize(q));
  EXPECT_VEL_ERROR(30014, mm.ReallocMem(q, 16));
  // A second flip with the same mask restores the guard, so the block, still held after three
  // refused calls, can be freed.
  head[0] ^= 0xFF;
  mm.FreeAndNillMem(q);
  EXPECT_EQ(mm.Allocated(), 0);
}

TEST(MemoryManagerTest, ReallocKeepsAndZeroes) {
  TVelMemoryManager mm;
  void* p = mm.GetMem(4);
  std::memcpy(p, "abcd", 4);
  mm.ReallocMemZeroed(p, 8);
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  mm.ReallocMem(p, 4);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  EXPECT_EQ(mm.GetMemSize(p), 4);
  // A refused reallocation leaves the pointer and its block valid, so the caller still has to free
  // it.
  std::string msg = MessageOf([&] { mm.ReallocMem(p, 0); });
  EXPECT_NE(msg.find("Cannot allocate 0 bytes"), std::string::npos);
  EXPECT_NE(msg.find("30014"), std::string::npos);
  mm.FreeAndNillMem(p);
  EXPECT_EQ(mm.Allocated(), 0);
}

TEST(MemoryManagerTest, ReallocOfOverrunBlockKeepsNewBlock) {
  TVelMemoryManager mm;
  void* p = mm.GetMem(4);
  void* before = p;
  static_cast<unsigned char*>(p)[4] ^= 0xFF;  // break the tail guard
  EXPECT_VEL_ERROR(30014, mm.ReallocMem(p, 8));
  // The old block was freed, the caller holds the new one: nothing leaks.
  EXPECT_NE(p, before);
  EXPECT_EQ(mm.GetMemSize(p), 8);
  mm.FreeAndNillMem(p);
  EXPECT_EQ(mm.Allocated(), 0);
}

TEST(MemoryManagerTest, SizesAndLimit) {
  TVelMemoryManager mm;
  EXPECT_VEL_ERROR(30286, mm.GetMem(0));
  EXPECT_VEL_ERROR(30015, mm.GetMem(-1));
  EXPECT_VEL_ERROR(30015, mm.GetMem(int64_t{INT32_MAX} - 12));
  mm.SetLimit(100);
  void* a = mm.GetMem(90);
  // The limit counts the bytes asked for, not the guards: 90 + 11 = 101 is refused, 90 + 10 = 100
  // just fits.
  EXPECT_VEL_ERROR(30004, mm.GetMem(11));
  void* b = mm.GetMem(10);
  EXPECT_LE(mm.GetFreeMemorySize(), 100);
  mm.FreeAndNillMem(a);
  mm.FreeAndNillMem(b);
  mm.SetLimit(1000000);
  EXPECT_LE(mm.GetFreeMemorySize(), 1000000);
  mm.SetLimit(0);
  EXPECT_GT(mm.GetFreeMemorySize(), 0);
  EXPECT_LE(mm.GetFreeMemorySize(), INT32_MAX);
}

TEST(MemoryManagerTest, CountersCountCallerCallsOnly) {
  TVelMemoryManager mm;
  void* p = mm.AllocMem(4);
  mm.ReallocMem(p, 8);
  mm.FreeAndNillMem(p);
  // Work that a call does inside the manager must not show up as further calls: AllocMem leaves
  // the GetMem counter at 0.
  EXPECT_EQ(mm.AllocMemCalls(), 1);
  EXPECT_EQ(mm.GetMemCalls(), 0);
  EXPECT_EQ(mm.ReallocMemCalls(), 1);
  EXPECT_EQ(mm.FreeAndNillMemCalls(), 1);
}

TEST(MemoryManagerTest, MethodTableSearchedFromTheEnd) {
  // 14 is the total for a block of one byte: 1 + 9 for the header + 4 for the tail guard.
  EXPECT_EQ(TVelMemoryManager::MethodForTotalSize(14), 2);
  EXPECT_EQ(TVelMemoryManager::MethodForTotalSize(int64_t{INT32_MAX}), 2);
  EXPECT_EQ(TVelMemoryManager::MethodForTotalSize(int64_t{INT32_MAX} + 1), 2);  // default
}

}  // namespace
}  // namespace vel
